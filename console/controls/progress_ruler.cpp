/*
 * Draws a position indicator that looks like a ruler. The setters only store a value and
 * invalidate; Paint redraws everything from the stored range and position, using thumb_left to
 * place the thumb.
 */
#include "console/controls/progress_ruler.h"

#include <algorithm>

namespace {

constexpr int thumb_width = 8;
constexpr int inset = 4;
constexpr int ticks = 25;
constexpr double tick_share = 0.04;

} // namespace

TProgressRuler::TProgressRuler(TComponent* AOwner) : TGraphicControl(AOwner) {}

void TProgressRuler::setPOS(std::int32_t v) {
    // An out-of-range position is ignored, and the old one is kept.
    if (v < minimum_ || v > maximum_) return;
    position_ = v;
    Invalidate();
}

void TProgressRuler::setMAX(std::int32_t v) {
    maximum_ = v;
    Invalidate();
}

void TProgressRuler::setMIN(std::int32_t v) {
    minimum_ = v;
    Invalidate();
}

int TProgressRuler::thumb_left() const {
    // In doubles, so that no range overflows; a position the range has left sits at its nearer end.
    const double span = double(maximum_) - double(minimum_);
    // Example: at width 104, with range 0 to 1440 and position 720, the share is 0.5 and the left
    // edge is at 50. An empty range puts the thumb at 0.
    const double share = span == 0 ? 0 : std::clamp((double(position_) - double(minimum_)) / span, 0.0, 1.0);
    return int((Width() - inset) * share);
}

void TProgressRuler::Line(int x1, int y1, int x2, int y2) {
    Canvas()->MoveTo(x1, y1);
    Canvas()->LineTo(x2, y2);
}

void TProgressRuler::Paint() {
    TCanvas* c = Canvas();
    const int w = Width(), h = Height();
    c->Pen()->SetColor(clBtnShadow);
    c->Pen()->SetWidth(1);
    c->Pen()->SetStyle(psSolid);
    c->Brush()->SetColor(clBtnHighlight);
    c->Brush()->SetStyle(bsSolid);
    c->Rectangle(0, 0, w, h);
    const int a = thumb_left();
    Line(0, 1, w, 1);
    Line(0, h - 2, w, h - 2);
    Line(inset, int(h * 0.5), w - inset, int(h * 0.5));
    // Ticks are 4% of the width less 4 apart: at width 104, every 4 pixels from x 6 to 102.
    const int step = int((w - inset) * tick_share);
    for (int k = 1; k <= ticks; ++k)
        Line(k * step + 2, inset, k * step + 2, h - inset);
    // Shadow lines flank the thumb, and then its black outline is drawn.
    Line(a - 1, 1, a - 1, h - 1);
    Line(a + thumb_width, 1, a + thumb_width, h - 1);
    c->Pen()->SetColor(clBlack);
    c->Rectangle(a, 1, a + thumb_width, h - 1);
}

namespace Progressruler {

void Register() {
    RegisterComponents("Plus", {"TProgressRuler"});
}

} // namespace Progressruler
