#pragma once
// Where the preview draws its picture: W x zoom by H x zoom pixels (the frame's own proportions are not
// kept), centred on the paint box moved by the pan, and held so that at zoom 1 or more it covers the
// box. The pan is the offset of the picture's centre from the box's centre, in box pixels.

struct view_rect {
    int left, top, right, bottom;
    bool operator==(const view_rect&) const = default;
};

// The destination rectangle in a box of width x height at zoom; moves pan_x and pan_y back so that no
// edge of the box is left uncovered (the right and bottom edges win over the left and top ones).
// Conversions to pixels truncate toward zero, so an odd box can keep one bare column or row.
view_rect clamp_view(int width, int height, float zoom, int& pan_x, int& pan_y);
