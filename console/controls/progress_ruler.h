#pragma once
// TProgressRuler: a position indicator drawn like a ruler: a framed strip with a centre line, 25 tick
// marks and a thumb 8 pixels wide whose left edge stands at the position's share of the width less 4.
// Position takes only values within [minimum, maximum]; the range itself is set without checks, and a
// position it leaves outside is drawn at the nearer end.

#include "platform/vcl/controls.h"

#include <cstdint>

class TProgressRuler : public TGraphicControl {
public:
    // Range 0 to 1440, position 0.
    explicit TProgressRuler(TComponent* AOwner);

    std::int32_t Position() const { return position_; }
    void setPOS(std::int32_t v);
    std::int32_t Max() const { return maximum_; }
    void setMAX(std::int32_t v);
    std::int32_t Min() const { return minimum_; }
    void setMIN(std::int32_t v);

    // The thumb's left edge for the current position and width.
    int thumb_left() const;

protected:
    void Paint() override;
    void Line(int x1, int y1, int x2, int y2);

private:
    std::int32_t maximum_ = 1440;
    std::int32_t minimum_ = 0;
    std::int32_t position_ = 0;
};

namespace Progressruler {
// Registers TProgressRuler on the palette page "Plus".
void Register();
} // namespace Progressruler
