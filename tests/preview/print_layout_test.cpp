// Where the two prints put their pictures on the page.

#include <gtest/gtest.h>

#include "preview/print_layout.h"

TEST(FramePrint, PictureFillsThePageLessItsMarginsWithoutLosingItsSides) {
    struct page_case {
        const char* page;
        int width, height, source_width, source_height;
        print_rect picture;
    } cases[] = {
        {"A4 portrait, 600 dpi", 4960, 7016, 640, 480, {250, 250, 4460, 3345}},
        {"A4 landscape", 7016, 4960, 640, 480, {534, 250, 5946, 4460}},
        // The page's height alone would make a 4:3 picture wider than a square page.
        {"square", 5000, 5000, 640, 480, {250, 250, 4500, 3375}},
        {"16:9 photo on landscape A4", 7016, 4960, 1920, 1080, {250, 250, 6516, 3665}},
        {"tall photo on portrait A4", 4960, 7016, 480, 1280, {1258, 250, 2443, 6516}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame_print_rect(c.width, c.height, c.source_width, c.source_height), c.picture) << c.page;
}

TEST(StoryboardPrint, TwelveCellsOfTheFramesProportionsFitThePage) {
    struct grid_case {
        const char* page;
        int width, height, source_width, source_height;
        storyboard_grid grid;
    } cases[] = {
        {"A4 portrait", 4960, 7016, 640, 480, {3, 4, 1653, 1239}},
        {"A4 landscape", 7016, 4960, 640, 480, {4, 3, 1754, 1315}},
        {"square counts as portrait", 5000, 5000, 640, 480, {3, 4, 1666, 1249}},
        {"tall frame on a short page", 3000, 2000, 100, 400, {4, 3, 166, 666}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        storyboard_grid g = storyboard_grid_for(c.width, c.height, c.source_width, c.source_height);
        EXPECT_EQ(g.columns, c.grid.columns);
        EXPECT_EQ(g.rows, c.grid.rows);
        EXPECT_EQ(g.cell_width, c.grid.cell_width);
        EXPECT_EQ(g.cell_height, c.grid.cell_height);
    }
    storyboard_grid portrait = storyboard_grid_for(4960, 7016, 640, 480);
    // Each picture is its cell less 50 pixels each way (1653 − 50 = 1603 and 1239 − 50 = 1189),
    // placed at the cell's corner: picture 2 at 2 × 1653 = 3306 and picture 11 at row 3, 3 × 1239
    // = 3717.
    EXPECT_EQ(portrait.picture(0), (print_rect{0, 0, 1603, 1189}));
    EXPECT_EQ(portrait.picture(2), (print_rect{3306, 0, 1603, 1189}));
    EXPECT_EQ(portrait.picture(11), (print_rect{3306, 3717, 1603, 1189}));
    storyboard_grid landscape = storyboard_grid_for(7016, 4960, 640, 480);
    EXPECT_EQ(landscape.picture(3), (print_rect{5262, 0, 1704, 1265}));
    EXPECT_EQ(landscape.picture(8), (print_rect{0, 2630, 1704, 1265}));
}

TEST(StoryboardPrint, FramesAreSpreadEvenlyOverTheClip) {
    struct clip_case {
        int count;
        int frames[storyboard_pictures];
    } cases[] = {
        {300, {0, 25, 50, 75, 100, 125, 150, 175, 200, 225, 250, 275}},
        {5, {0, 0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4}},
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {2000000000,
         {0, 166666666, 333333333, 500000000, 666666666, 833333333, 1000000000, 1166666666, 1333333333,
          1500000000, 1666666666, 1833333333}},
    };
    for (const auto& c : cases)
        for (int k = 0; k < storyboard_pictures; ++k)
            EXPECT_EQ(storyboard_frame(k, c.count), c.frames[k]) << c.count << " frames, picture " << k;
}
