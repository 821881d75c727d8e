#pragma once
// Frame-size arithmetic of the capture object: the rounding of a requested size and the fit
// of a request to one stream capability.

namespace kolbrin {

struct frame_size {
    int width;
    int height;
};

// Width rounded up to a multiple of 4; height (three quarters of that width when 0) rounded up
// to a multiple of 4.
frame_size requested_frame_size(int width, int height);

struct capability_fit {
    int width;
    int height;
    long score; // 1 plus the subtype's penalty for an exact fit; lower is better
};

// The size a capability gives for a request: each side cut down to its granularity, then
// raised to the minimum and lowered to the maximum; scored as
// penalty + |rw - w + 1| * |rh - h + 1| (penalty 0 for YUY2, 2 for RGB24).
capability_fit fit_capability(int request_width, int request_height, int granularity_x, int granularity_y,
                              int min_width, int min_height, int max_width, int max_height, bool rgb24);

} // namespace kolbrin
