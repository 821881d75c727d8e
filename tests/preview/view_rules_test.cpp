// The preview's pure rules: where the picture lies for a zoom and a pan, and where a saved frame goes.

#include <gtest/gtest.h>

#include "preview/save_target.h"
#include "preview/view_geometry.h"

// Each case runs clamp_view, which returns the picture's rectangle and writes the held pan back
// into x and y. At zoom 2 on 528 x 378 the picture is 1056 x 756, so the pan is held within half
// the overflow: ±264 across and ±189 down. A pan of 264, 189 moves the centred rectangle from
// -264, -189 to 0, 0. At zoom 1.25 the picture is 660 wide, so a pan of 100 is held at (660 - 528)
// / 2 = 66.
TEST(PreviewView, PictureCoversTheBoxAndThePanIsHeldBack) {
    struct view_case {
        int width, height;
        float zoom;
        int pan_x, pan_y;   // asked for
        int held_x, held_y; // after clamping
        view_rect rect;
    } cases[] = {
        {528, 378, 1.0f, 0, 0, 0, 0, {0, 0, 528, 378}},
        {529, 377, 1.0f, 0, 0, 0, 0, {0, 0, 528, 376}}, // an odd box keeps one bare column and row
        {528, 378, 1.0f, 40, -25, 0, 0, {0, 0, 528, 378}},
        {529, 377, 1.0f, -7, 9, 0, 0, {0, 0, 528, 376}},
        {528, 378, 2.0f, 0, 0, 0, 0, {-264, -189, 792, 567}},
        {528, 378, 2.0f, 264, 189, 264, 189, {0, 0, 1056, 756}},
        {528, 378, 2.0f, 265, 190, 264, 189, {0, 0, 1056, 756}},
        {528, 378, 2.0f, -264, -189, -264, -189, {-528, -378, 528, 378}},
        {528, 378, 2.0f, -300, -500, -264, -189, {-528, -378, 528, 378}},
        {528, 378, 1.25f, 100, 0, 66, 0, {0, -47, 660, 425}},
    };
    for (const auto& c : cases) {
        // Copies, because clamp_view overwrites its pan arguments with the held values.
        int x = c.pan_x, y = c.pan_y;
        view_rect r = clamp_view(c.width, c.height, c.zoom, x, y);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " zoom " << c.zoom << " pan "
                                        << c.pan_x << "," << c.pan_y);
        EXPECT_EQ(x, c.held_x);
        EXPECT_EQ(y, c.held_y);
        EXPECT_EQ(r, c.rect) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

// A chosen name with its own extension keeps it: .jpg, .jpeg and .JPE in either case mean JPEG,
// and any other extension does not. A bare name gets one from the filter: 2 adds .jpg, 1 adds
// .bmp, and 3 leaves it bare and not JPEG. The dot in "a.b/frame" lies in a folder, so that name
// counts as bare. Only the last extension of "clip.2024.png" counts.
TEST(PreviewSave, TheExtensionOrTheFilterDecidesTheFormat) {
    struct save_case {
        const char* chosen;
        int filter;
        const char* file_name;
        bool jpeg;
    } cases[] = {
        {"frame", 2, "frame.jpg", true},
        {"frame.JPG", 1, "frame.JPG", true},
        {"frame.bmp", 2, "frame.bmp", false},
        {"frame", 3, "frame", false},
        {"frame", 1, "frame.bmp", false},
        {"a.b/frame", 2, "a.b/frame.jpg", true},
        {"shot.jpeg", 1, "shot.jpeg", true},
        {"shot.JPE", 3, "shot.JPE", true},
        {"clip.2024.png", 2, "clip.2024.png", false},
    };
    for (const auto& c : cases) {
        save_target t = save_target_for(c.chosen, c.filter);
        EXPECT_EQ(t.file_name, c.file_name) << c.chosen << " filter " << c.filter;
        EXPECT_EQ(t.jpeg, c.jpeg) << c.chosen << " filter " << c.filter;
    }
}
