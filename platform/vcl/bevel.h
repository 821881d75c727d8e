#pragma once
// TBevel: a bevelled line or frame on its parent, in the button colours. Lowered, the first line of a
// shape is in clBtnShadow and the second in clBtnHighlight; raised, the other way round.
//
//   bsBox        a one-line box on the control's edges: top and left first colour, bottom and right second
//   bsFrame      an etched frame: a box in the second colour one pixel in from the top-left, over it a
//                box in the first colour one pixel in from the bottom-right
//   bsTopLine    rows 0 and 1; bsBottomLine rows H - 2 and H - 1 (first colour, then second)
//   bsLeftLine   columns 0 and 1; bsRightLine columns W - 2 and W - 1
//   bsSpacer     nothing

#include "platform/vcl/controls.h"

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
public:
    // 50 x 50, bsBox, bsLowered.
    explicit TBevel(TComponent* AOwner);
    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape s);
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle s);

protected:
    void Paint() override;

private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};

namespace vcl {
// Draws a bevel shape of the given size with its top-left corner at (0, 0) of the canvas.
void draw_bevel(TCanvas* canvas, TBevelShape shape, TBevelStyle style, int width, int height);
} // namespace vcl

namespace ExtCtrls {
using ::TBevel;
} // namespace ExtCtrls
