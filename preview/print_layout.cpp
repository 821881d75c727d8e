#include "preview/print_layout.h"

#include <algorithm>

namespace {

constexpr int frame_margins = 500; // taken from each way of the page, 250 of them above the picture
constexpr int frame_top = 250;
constexpr int storyboard_gap = 50;

} // namespace

print_rect frame_print_rect(int page_width, int page_height, int source_width, int source_height) {
    // The smaller of the two scales, so that a picture wider than the page's proportions is not cut off
    // at its sides.
    const float across = float(page_width - frame_margins) / float(source_width);
    const float down = float(page_height - frame_margins) / float(source_height);
    const float scale = std::min(across, down);
    return {int((page_width - source_width * scale) * 0.5f), frame_top, int(source_width * scale),
            int(source_height * scale)};
}

storyboard_grid storyboard_grid_for(int page_width, int page_height, int source_width, int source_height) {
    storyboard_grid g{};
    const bool landscape = page_width > page_height;
    g.columns = landscape ? 4 : 3;
    g.rows = landscape ? 3 : 4;
    g.cell_width = page_width / g.columns;
    g.cell_height = int(std::int64_t(g.cell_width) * source_height / source_width);
    if (std::int64_t(g.cell_height) * g.rows >= page_height) {
        g.cell_height = page_height / g.rows;
        g.cell_width = int(std::int64_t(g.cell_height) * source_width / source_height);
    }
    return g;
}

print_rect storyboard_grid::picture(int k) const {
    const int column = k % columns, row = k / columns;
    return {column * cell_width, row * cell_height, cell_width - storyboard_gap,
            cell_height - storyboard_gap};
}

int storyboard_frame(int k, int count) {
    return int(std::int64_t(k) * count / storyboard_pictures);
}
