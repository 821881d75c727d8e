/*
 * A clock control: a 200 ms timer compares the current time text with what was last painted and
 * invalidates only on a change, and Paint fills the background and draws the text centred. The
 * time comes from time_source, so a test can replace it.
 */
#include "platform/rxlib/rxclock.h"

#include "platform/win32/codepage.h"
#include "platform/win32/localtime.h"

#include <cstdio>

TRxClock::TRxClock(TComponent* AOwner)
    : TCustomControl(AOwner), time_source([](SYSTEMTIME& t) { GetLocalTime(&t); }) {
    SetBounds(0, 0, 100, 40);
    timer_ = new TTimer(this);
    timer_->SetInterval(200);
    timer_->OnTimer = [this](TObject*) { tick(); };
}

void TRxClock::SetShowSeconds(bool v) {
    show_seconds_ = v;
    Invalidate();
}

std::string TRxClock::TimeText() const {
    SYSTEMTIME t{};
    // Without a source the time stays all zero and shows as "0:00:00".
    if (time_source) time_source(t);
    char text[24];
    if (show_seconds_)
        std::snprintf(text, sizeof text, "%u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
    else
        std::snprintf(text, sizeof text, "%u:%02u", t.wHour, t.wMinute);
    return text;
}

void TRxClock::tick() {
    // Repaint only when the text changes.
    if (TimeText() != shown_) Invalidate();
}

void TRxClock::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(ClientRect());
    // Paint records the text it draws for tick to compare; before the first paint shown_ is empty,
    // so the first tick always invalidates.
    shown_ = TimeText();
    c->Brush()->SetStyle(bsClear);
    const int w = c->TextWidth(shown_), h = c->TextHeight(shown_);
    c->TextOut((Width() - w) / 2, (Height() - h) / 2, shown_);
}
