#pragma once
// TBevelXP: a bevel with one more shape, a frame with rounded corners (radius 6) in Color and the
// button highlight, for panels drawn the way of newer Windows looks. The other shapes are the
// standard bevel's, in its Style; Color plays no part in them. Setting Shape or Color draws the bevel
// anew at once.

#include "platform/vcl/bevel.h"

enum class TBevelShapeXP {
    bsBox,
    bsFrame,
    bsTopLine,
    bsBottomLine,
    bsLeftLine,
    bsRightLine,
    bsSpacer,
    bsRoundFrame
};

class TBevelXP : public TBevel {
public:
    // bsBox, Color clMedGray; size and style as the standard bevel's.
    explicit TBevelXP(TComponent* AOwner);

    TBevelShapeXP Shape() const { return shape_; }
    void SetShapeXP(TBevelShapeXP s);
    // The rounded frame's colour.
    void SetColor(TColor c) override;

    // A polyline along a circle: centre, radius, start and sweep in degrees, the angle running from the
    // start towards smaller angles (counter-clockwise on the screen), in steps of 10 degrees.
    void Arc(double cx, double cy, double r, double start, double sweep);

protected:
    void Paint() override;

private:
    void paint_round_frame();

    TBevelShapeXP shape_ = TBevelShapeXP::bsBox;
};

namespace Bevelxp {
// Registers TBevelXP on the palette page "Plus".
void Register();
} // namespace Bevelxp
