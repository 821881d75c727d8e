/*
 * Paints panels, paint boxes, images and shapes on their canvas, and runs timers from either a Qt
 * timer or a test clock. Each setter stores its value and calls Invalidate, so the change shows at
 * the next Paint. TPanel::Paint works its client rectangle inward with frame3d: outer bevel, then
 * border, then inner bevel, then the caption. Every TTimer registers in the single timer_clock.
 * While the test clock is on, the Qt timers stay stopped and advance fires due timers itself.
 * update restarts a timer's period on whichever clock is in use.
 */
#include "platform/vcl/extctrls.h"

#include "platform/vcl/widget_bridge.h"
#include "platform/win32/codepage.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <set>

namespace vcl {

// Each pass draws four one-pixel lines and shrinks r by one on every side. For example, width 2 on
// (0,0,10,10) leaves r at (2,2,8,8). A width of zero or less draws nothing and leaves r unchanged.
void frame3d(TCanvas* canvas, TRect& r, TColor top_left, TColor bottom_right, int width) {
    TBrush* b = canvas->Brush();
    b->SetStyle(bsSolid);
    for (int i = 0; i < width; ++i) {
        b->SetColor(top_left);
        // The top and left lines stop one pixel short. The bottom and right lines, drawn
        // afterwards, therefore own the top-right and bottom-left corners.
        canvas->FillRect(Rect(r.Left, r.Top, r.Right - 1, r.Top + 1));
        canvas->FillRect(Rect(r.Left, r.Top, r.Left + 1, r.Bottom - 1));
        b->SetColor(bottom_right);
        canvas->FillRect(Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
        canvas->FillRect(Rect(r.Right - 1, r.Top, r.Right, r.Bottom));
        r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    }
}

} // namespace vcl

// ---- TPanel

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner) {
    // These are the default bounds until the owner sets its own.
    SetBounds(0, 0, 185, 41);
}

void TPanel::SetBevelOuter(TPanelBevel b) {
    outer_ = b;
    Invalidate();
}

void TPanel::SetBevelInner(TPanelBevel b) {
    inner_ = b;
    Invalidate();
}

void TPanel::SetBevelWidth(int w) {
    bevel_width_ = w;
    Invalidate();
}

void TPanel::SetBorderWidth(int w) {
    border_width_ = w;
    Invalidate();
}

void TPanel::SetAlignment(TAlignment a) {
    alignment_ = a;
    Invalidate();
}

void TPanel::Paint() {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    // The whole client area is filled first, so the bevels and caption draw over a clean
    // background.
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(r);
    auto bevel = [&](TPanelBevel b) {
        if (b == bvNone) return;
        // bvSpace only reserves bevel_width_ pixels on each side without drawing them.
        if (b == bvSpace) {
            r = Rect(r.Left + bevel_width_, r.Top + bevel_width_, r.Right - bevel_width_,
                     r.Bottom - bevel_width_);
            return;
        }
        vcl::frame3d(c, r, b == bvRaised ? clBtnHighlight : clBtnShadow,
                     b == bvRaised ? clBtnShadow : clBtnHighlight, bevel_width_);
    };
    bevel(outer_);
    // The border sits between the two bevels. For example, a 100x40 client with a raised outer
    // bevel of width 1 and border 2 leaves r at (3,3,97,37) before the inner bevel.
    r = Rect(r.Left + border_width_, r.Top + border_width_, r.Right - border_width_,
             r.Bottom - border_width_);
    bevel(inner_);
    if (Caption().empty()) return;
    // The caption is converted to code page 1251 before it is measured and drawn.
    const std::string text = tvx::win32::utf8_to_cp1251(Caption());
    // A clear brush draws the text without a background box over the bevels.
    c->Brush()->SetStyle(bsClear);
    c->Font()->Assign(*Font());
    const int tw = c->TextWidth(text), th = c->TextHeight(text);
    // Left and right alignment use the inner rectangle r, but centring uses the full Width. For
    // example, Width 185 and text 45 wide give x = 70. Vertical centring always uses the full
    // Height.
    const int x = alignment_ == taLeftJustify ? r.Left
                  : alignment_ == taCenter    ? (Width() - tw) / 2
                                              : r.Right - tw;
    c->TextOut(x, (Height() - th) / 2, text);
}

// ---- TPaintBox

TPaintBox::TPaintBox(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetParentColor(true);
    SetBounds(0, 0, 105, 105);
}

void TPaintBox::Paint() {
    // The canvas font and brush colour are set before OnPaint, so the handler starts from them.
    // The brush takes the parent's colour when ParentColor is set and a parent exists. No
    // background is filled here.
    Canvas()->Font()->Assign(*Font());
    Canvas()->Brush()->SetColor(ParentColor() && Parent() ? Parent()->Color() : Color());
    if (OnPaint) OnPaint(this);
}

// ---- TImage

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 105, 105);
}

void TImage::SetStretch(bool v) {
    stretch_ = v;
    Invalidate();
}

void TImage::SetCenter(bool v) {
    center_ = v;
    Invalidate();
}

void TImage::SetTransparent(bool v) {
    transparent_ = v;
    Invalidate();
}

void TImage::Paint() {
    TGraphic* g = picture_.Graphic();
    // An empty picture paints nothing.
    if (!g) return;
    TCanvas* c = Canvas();
    // Stretching fills the client rectangle and ignores both Center and Transparent.
    if (stretch_) {
        c->StretchDraw(ClientRect(), g);
        return;
    }
    // A picture larger than the control gets a negative offset and is cropped evenly. For example,
    // a 125-wide picture in a 105-wide box gives x = -10.
    const int x = center_ ? (Width() - g->Width()) / 2 : 0;
    const int y = center_ ? (Height() - g->Height()) / 2 : 0;
    // Only bitmaps take the transparency setting; other graphics are drawn as they are. The
    // setting is written into the picture's bitmap at each paint.
    if (auto* b = dynamic_cast<TBitmap*>(g)) {
        // The picture's own colour key: its bottom-left pixel.
        b->SetTransparent(transparent_);
        b->SetTransparentMode(tmAuto);
    }
    c->Draw(x, y, g);
}

// ---- TShape

TShape::TShape(TComponent* AOwner) : TGraphicControl(AOwner) {
    // Any change to the shape's own pen or brush repaints it.
    pen_.OnChange = [this] { Invalidate(); };
    brush_.OnChange = [this] { Invalidate(); };
    SetBounds(0, 0, 65, 65);
}

void TShape::SetShape(TShapeType s) {
    shape_ = s;
    Invalidate();
}

void TShape::Paint() {
    TCanvas* c = Canvas();
    c->Pen()->Assign(pen_);
    c->Brush()->Assign(brush_);
    // GDI centres a wide pen on the outline, which the control's edges then bound.
    int w = Width(), h = Height();
    // A zero-width pen draws no outline. Only the canvas copy is cleared; pen_ keeps its style.
    if (pen_.Width() == 0) c->Pen()->SetStyle(psClear);
    // A square uses the shorter side and sits at the top-left corner. For example, 80x50 gives a
    // 50x50 square.
    if (shape_ == stSquare) w = h = std::min(w, h);
    c->Rectangle(0, 0, w, h);
}

// ---- TTimer

namespace vcl {

// This is the test clock shared by every timer. on selects it, now is its time in milliseconds,
// and timers holds each live TTimer, ordered by address.
struct timer_clock {
    bool on = false;
    unsigned long long now = 0;
    std::set<TTimer*> timers;

    static timer_clock& get() {
        static timer_clock c;
        return c;
    }
    static unsigned long long due(const TTimer* t) { return t->started_ + t->interval_; }
    static bool running(const TTimer* t) { return t->enabled_ && t->interval_ > 0; }

    // update restarts every timer's period at now. It also stops or starts the Qt timers, so
    // switching either way begins a fresh period.
    void switch_to(bool test_clock) {
        on = test_clock;
        for (TTimer* t : timers)
            t->update();
    }

    // This fires the earliest-due running timer, one at a time, until none falls due by end. Equal
    // due times go to the timer first in set order. Timers with interval 0 are never picked, so
    // the loop cannot spin. For example, interval 100 started at 0 with advance(250) fires at 100
    // and 200.
    void advance(unsigned ms) {
        const unsigned long long end = now + ms;
        for (;;) {
            TTimer* next = nullptr;
            for (TTimer* t : timers)
                if (running(t) && due(t) <= end && (!next || due(t) < due(next))) next = t;
            if (!next) break;
            // now moves to the due time before firing, so a handler that restarts its timer starts
            // the new period at that time.
            now = due(next);
            const unsigned restarts = next->restarts_;
            next->fire();
            // A handler that restarted its timer began a new period then; otherwise the next one
            // follows on.
            if (timers.count(next) && next->restarts_ == restarts) next->started_ = now;
        }
        // The time after the last firing carries over: continuing the example above, a further
        // advance(50) fires at 300.
        now = end;
    }
};

void set_test_timer_clock(bool on) {
    timer_clock::get().switch_to(on);
}

void advance_timers(unsigned ms) {
    timer_clock::get().advance(ms);
}

} // namespace vcl

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
    vcl::ensure_windows();
    timer_ = new QTimer();
    // Qt never fires a timer again while its own timeout runs, so a handler that waits in a modal
    // loop (a message box) would stop its timer until the box closes. Windows goes on delivering
    // WM_TIMER there, one at a time: the handler runs from the event queue, one call queued at once.
    QObject::connect(timer_, &QTimer::timeout, [this] {
        // At most one call waits in the queue; a timeout while one is pending is dropped.
        if (fire_queued_) return;
        fire_queued_ = true;
        // The call is queued on timer_, so deleting timer_ in the destructor also drops a pending
        // call.
        QMetaObject::invokeMethod(
            timer_,
            [this] {
                fire_queued_ = false;
                // Enabled and Interval are checked again, since either may have changed after the
                // call was queued.
                if (enabled_ && interval_ > 0) fire();
            },
            Qt::QueuedConnection);
    });
    // The timer registers before update, so update and advance see it from the start.
    vcl::timer_clock::get().timers.insert(this);
    update();
}

TTimer::~TTimer() {
    // The timer is removed from the clock before timer_ goes, so advance never picks a destroyed
    // timer.
    vcl::timer_clock::get().timers.erase(this);
    delete timer_;
}

void TTimer::fire() {
    // An exception from OnTimer goes to Application's handler instead of escaping into the Qt loop
    // or advance. This holds on both the real and the test clock.
    vcl::guarded([this] {
        if (OnTimer) OnTimer(this);
    });
}

void TTimer::SetEnabled(bool v) {
    enabled_ = v;
    update();
}

void TTimer::SetInterval(unsigned ms) {
    interval_ = ms;
    update();
}

void TTimer::update() {
    // Stopping first makes every change restart the period.
    timer_->stop();
    const vcl::timer_clock& clock = vcl::timer_clock::get();
    started_ = clock.now;
    // The restart count lets advance tell that a handler restarted its timer.
    ++restarts_;
    // QTimer takes an int, so longer intervals are capped. For example, 4000000000 ms runs as
    // 2147483647.
    if (enabled_ && interval_ > 0 && !clock.on) timer_->start(int(std::min(interval_, 0x7FFFFFFFu)));
}
