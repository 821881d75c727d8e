/*
 * Places the zoomed picture around the box centre moved by the pan, then moves the pan back
 * wherever an edge of the box would show.
 */
#include "preview/view_geometry.h"

view_rect clamp_view(int width, int height, float zoom, int& pan_x, int& pan_y) {
    const int cx = width / 2, cy = height / 2;
    const double hw = width * 0.5 * zoom, hh = height * 0.5 * zoom;
    auto place = [&] {
        return view_rect{int(cx + pan_x - hw), int(cy + pan_y - hh), int(cx + pan_x + hw),
                         int(cy + pan_y + hh)};
    };
    const view_rect before = place();
    // Width 100 at zoom 1 with pan_x 10 gives cx 50, hw 50 and left 10, so pan_x becomes 0 and the
    // picture spans 0 to 100.
    if (before.left > 0) pan_x = int(hw - cx);
    if (before.top > 0) pan_y = int(hh - cy);
    if (before.right < width) pan_x = int((width - cx) - hw);
    if (before.bottom < height) pan_y = int((height - cy) - hh);
    return place();
}
