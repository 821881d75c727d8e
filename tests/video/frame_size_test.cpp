#include "video/frame_size.h"

#include <gtest/gtest.h>

namespace {

using namespace kolbrin;

TEST(FrameSize, RequestsRoundUpToMultiplesOfFour) {
    struct {
        int width, height, want_w, want_h;
    } cases[] = {
        {641, 0, 644, 484}, {640, 0, 640, 480}, {720, 575, 720, 576},
        {352, 0, 352, 264}, {4, 0, 4, 4},       {1, 1, 4, 4},
    };
    for (const auto& c : cases) {
        frame_size size = requested_frame_size(c.width, c.height);
        EXPECT_EQ(size.width, c.want_w) << c.width << "x" << c.height;
        EXPECT_EQ(size.height, c.want_h) << c.width << "x" << c.height;
    }
}

TEST(FrameSize, CapabilityFitScoresWithTheOneInsideTheAbsoluteValue) {
    // Exact fit: 1 plus the penalty.
    EXPECT_EQ(fit_capability(640, 480, 8, 8, 160, 120, 720, 576, false).score, 1);
    EXPECT_EQ(fit_capability(640, 480, 8, 8, 160, 120, 720, 576, true).score, 3);
    // Granularity cuts down: 643 -> 640 with granularity 8 gives |643 - 640 + 1| = 4.
    capability_fit cut = fit_capability(643, 480, 8, 8, 160, 120, 720, 576, false);
    EXPECT_EQ(cut.width, 640);
    EXPECT_EQ(cut.score, 4);
    // Below the minimum the side is raised: 100 -> 160 gives |100 - 160 + 1| = 59.
    capability_fit raised = fit_capability(100, 480, 8, 8, 160, 120, 720, 576, false);
    EXPECT_EQ(raised.width, 160);
    EXPECT_EQ(raised.score, 59);
    // Above the maximum it is lowered.
    capability_fit lowered = fit_capability(800, 600, 1, 1, 160, 120, 720, 576, false);
    EXPECT_EQ(lowered.width, 720);
    EXPECT_EQ(lowered.height, 576);
    EXPECT_EQ(lowered.score, 81 * 25);
    // One past the request scores 0 (which the matching counts as no best yet).
    EXPECT_EQ(fit_capability(640, 480, 1, 1, 641, 120, 720, 576, false).score, 0);
}

} // namespace
