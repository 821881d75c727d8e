/*
 * Draws bevels as one-pixel pen lines through the canvas. TBevel only stores a shape and a style
 * and invalidates itself when either changes. Paint passes the control's current width and height
 * to draw_bevel, which picks the two colours from the style and then the lines from the shape.
 */
#include "platform/vcl/bevel.h"

namespace vcl {
namespace {

// LineTo leaves out its end point, so callers give an end one pixel past the last pixel they want.
void line(TCanvas* c, TColor colour, int x1, int y1, int x2, int y2) {
    c->Pen()->SetColor(colour);
    c->MoveTo(x1, y1);
    c->LineTo(x2, y2);
}

// A box over [left, right] x [top, bottom], end points included.
void box(TCanvas* c, int left, int top, int right, int bottom, TColor top_left, TColor bottom_right) {
    // Each edge runs one pixel past its corner to cover it despite the excluded end point. For
    // example, the left edge goes from bottom to top - 1 so that row top is drawn.
    line(c, top_left, left, bottom, left, top - 1);
    line(c, top_left, left, top, right + 1, top);
    line(c, bottom_right, right, top, right, bottom + 1);
    line(c, bottom_right, left, bottom, right, bottom);
}

} // namespace

void draw_bevel(TCanvas* c, TBevelShape shape, TBevelStyle style, int w, int h) {
    const TColor first = style == bsLowered ? clBtnShadow : clBtnHighlight;
    const TColor second = style == bsLowered ? clBtnHighlight : clBtnShadow;
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetWidth(1);
    switch (shape) {
    case bsBox:
        box(c, 0, 0, w - 1, h - 1, first, second);
        break;
    case bsFrame:
        // The first-colour box is drawn second, so where the two boxes cross, the first colour
        // wins.
        box(c, 1, 1, w - 1, h - 1, second, second);
        box(c, 0, 0, w - 2, h - 2, first, first);
        break;
    case bsTopLine:
        // The end x of w is excluded, so a line covers columns 0 to w - 1.
        line(c, first, 0, 0, w, 0);
        line(c, second, 0, 1, w, 1);
        break;
    case bsBottomLine:
        line(c, first, 0, h - 2, w, h - 2);
        line(c, second, 0, h - 1, w, h - 1);
        break;
    case bsLeftLine:
        // The end y of h is excluded, so a column line covers rows 0 to h - 1.
        line(c, first, 0, 0, 0, h);
        line(c, second, 1, 0, 1, h);
        break;
    case bsRightLine:
        line(c, first, w - 2, 0, w - 2, h);
        line(c, second, w - 1, 0, w - 1, h);
        break;
    case bsSpacer:
        break;
    }
}

} // namespace vcl

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape s) {
    shape_ = s;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle s) {
    style_ = s;
    Invalidate();
}

void TBevel::Paint() {
    vcl::draw_bevel(Canvas(), shape_, style_, Width(), Height());
}
