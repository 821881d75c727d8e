#pragma once
// Where the prints put their pictures on a page of a given size, in device pixels from the page's origin.
//
// The shown picture alone: as large as the page less 500 pixels each way allows, keeping its
// proportions, 250 pixels below the top and centred across. The storyboard: twelve frames spread
// evenly over the clip, in 4 columns by 3 rows on a landscape page (3 by 4 otherwise) of cells with the
// frame's proportions that fit the page, each picture leaving a gap of 50 pixels to its right and below.

#include <cstdint>

struct print_rect {
    int x, y, width, height;
    bool operator==(const print_rect&) const = default;
};

print_rect frame_print_rect(int page_width, int page_height, int source_width, int source_height);

constexpr int storyboard_pictures = 12;

struct storyboard_grid {
    int columns, rows, cell_width, cell_height;
    // Picture k (0 to 11, row by row from the top left).
    print_rect picture(int k) const;
};

storyboard_grid storyboard_grid_for(int page_width, int page_height, int source_width, int source_height);
// The frame shown by picture k of a clip of count frames.
int storyboard_frame(int k, int count);
