#pragma once
// One cell of the clip list, drawn over the background the grid has painted: the thumbnail at the
// cell's top right, the clip's date, time, limit and speeds at its left (in a font small enough that
// they end before the picture), a red " записать на CD " on a clip marked for the CD, and on the
// selected cell a white ground and a red frame. Without a picture (a thumbnail that cannot be read) a
// placeholder frame stands in its place.

#include "engine/recording/cliplist.h"
#include "platform/vcl/graphics.h"

namespace tvx::console {

// The lines between the cells of the clip list; a list without clips has none.
inline constexpr int thumb_grid_line_width = 2;

void draw_thumb_cell(TCanvas& canvas, const TRect& cell, const clipname_t& clip, bool selected,
                     TBitmap* picture);

} // namespace tvx::console
