/*
 * Rounds requested capture sizes up to multiples of four, and scores how closely a capability's
 * granularity and size limits meet a request. A lower score is a closer fit.
 */
#include "video/frame_size.h"

#include <cstdlib>

namespace kolbrin {
namespace {

int round_up_to_4(int value) {
    return (value + 3) / 4 * 4;
}

int fit_side(int request, int granularity, int low, int high) {
    int side = granularity * (request / granularity);
    if (side < low) side = low;
    if (side > high) side = high;
    return side;
}

} // namespace

frame_size requested_frame_size(int width, int height) {
    int w = round_up_to_4(width);
    int h = height ? height : w * 3 / 4;
    return {w, round_up_to_4(h)};
}

capability_fit fit_capability(int rw, int rh, int gx, int gy, int min_w, int min_h, int max_w, int max_h,
                              bool rgb24) {
    int w = fit_side(rw, gx, min_w, max_w);
    int h = fit_side(rh, gy, min_h, max_h);
    // With the +1, an exact fit scores 1. For example, 640 x 480 met exactly as RGB24 scores 2 + 1
    // = 3.
    long score = (rgb24 ? 2 : 0) + std::labs(long(rw) - w + 1) * std::labs(long(rh) - h + 1);
    return {w, h, score};
}

} // namespace kolbrin
