#pragma once
// The main window's pictures, drawn in code: the two thin bars, the banner and the two-glyph strips
// of the picture buttons.

class TBitmap;

namespace tvx::console {

// A horizontal bar, shaded top to bottom, to be stretched along the window.
void paint_bar(TBitmap* bitmap, int height);
// The program's name on a plate, for the corner of the status line.
void paint_banner(TBitmap* bitmap);
// Two button faces side by side, released then pressed, each width x height, on the transparent
// colour (clFuchsia).
void paint_button_strip(TBitmap* bitmap, int width, int height);

} // namespace tvx::console
