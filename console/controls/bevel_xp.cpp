/*
 * Draws a bevel that adds a rounded frame: four straight edges and four quarter-circle corners in
 * Color, then a highlight line one pixel below or to the right of each edge. Other shapes go to
 * the standard bevel drawing.
 */
#include "console/controls/bevel_xp.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int corner = 6;
constexpr double arc_step = 10;
constexpr double quarter = 90;

} // namespace

TBevelXP::TBevelXP(TComponent* AOwner) : TBevel(AOwner) {
    // The base SetColor is named explicitly so that construction sets the colour without calling
    // this class's repainting override.
    TBevel::SetColor(clMedGray);
}

// The Windows design drew at once on the control's window, which left the old shape's lines behind
// and drew on hidden bevels; a synchronous repaint draws the new look on a clean background.
void TBevelXP::SetShapeXP(TBevelShapeXP s) {
    shape_ = s;
    Repaint();
}

void TBevelXP::SetColor(TColor c) {
    TBevel::SetColor(c);
    Repaint();
}

void TBevelXP::Arc(double cx, double cy, double r, double start, double sweep) {
    const auto point = [&](double degrees, double rounding) {
        const double t = degrees * std::numbers::pi / 180;
        return TPoint{int(cx + r * std::cos(t) + rounding), int(cy + r * std::sin(t) + rounding)};
    };
    TCanvas* c = Canvas();
    const TPoint from = point(start, 0.5);
    c->MoveTo(from.x, from.y);
    // k runs while k * 10 <= sweep: for a sweep of 90 that is k = 0 to 9, ending exactly at start
    // - 90. Any shorter final step is covered by the closing LineTo.
    for (int k = 0; k * arc_step <= sweep; ++k) {
        const TPoint p = point(start - k * arc_step, 0.5);
        c->LineTo(p.x, p.y);
    }
    const TPoint end = point(start - sweep, 0);
    c->LineTo(end.x, end.y);
}

void TBevelXP::paint_round_frame() {
    TCanvas* c = Canvas();
    const int w = Width(), h = Height();
    const auto line = [c](int x1, int y1, int x2, int y2) {
        c->MoveTo(x1, y1);
        c->LineTo(x2, y2);
    };
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetWidth(1);
    c->Pen()->SetColor(Color());
    line(corner, 0, w - corner - 1, 0);
    // The bottom and right edges sit at h - 2 and w - 2, which leaves the last row and column for
    // the highlight.
    line(corner, h - 2, w - corner - 1, h - 2);
    line(0, corner, 0, h - corner - 1);
    line(w - 2, corner, w - 2, h - corner - 1);
    // Top-left corner: centre (6, 6), from -90 degrees at (6, 0), the top since y grows downwards,
    // to -180 at (0, 6), meeting the top and left edges.
    Arc(corner, corner, corner, -90, quarter);
    Arc(corner, h - corner - 2, corner, -180, quarter);
    Arc(w - corner - 2, h - corner - 2, corner, -270, quarter);
    Arc(w - corner - 2, corner, corner, 0, quarter);
    c->Pen()->SetColor(clBtnHighlight);
    line(corner, 1, w - corner - 1, 1);
    line(corner, h - 1, w - corner - 1, h - 1);
    line(1, corner, 1, h - corner - 2);
    line(w - 1, corner, w - 1, h - corner - 2);
}

void TBevelXP::Paint() {
    if (shape_ == TBevelShapeXP::bsRoundFrame)
        paint_round_frame();
    else
        vcl::draw_bevel(Canvas(), TBevelShape(shape_), Style(), Width(), Height());
}

namespace Bevelxp {

void Register() {
    RegisterComponents("Plus", {"TBevelXP"});
}

} // namespace Bevelxp
