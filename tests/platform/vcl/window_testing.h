#pragma once
// Seams for tests of windows: pictures of what a control shows, and input sent to a control as the
// window system would deliver it (so handlers run in VCL's order). Positions are in the control's
// client area. Nothing here needs a display: under Qt's offscreen platform it all works headless.

#include "platform/vcl/controls.h"

#include <string>

namespace vcl::testing {

// Renders the control (a form: its client area) and writes a PNG; false when it cannot be written.
bool save_picture(TControl* control, const std::string& png_path);
// The colour the control shows at (x, y), 0x00BBGGRR; clNone outside it.
TColor pixel_at(TControl* control, int x, int y);

void mouse_down(TControl* control, int x, int y, TMouseButton button = mbLeft);
void mouse_up(TControl* control, int x, int y, TMouseButton button = mbLeft);
void mouse_move(TControl* control, int x, int y);
// The pointer comes onto a windowed control's window, or leaves it, as the window system tells it.
void pointer_enter(TWinControl* control);
void pointer_leave(TWinControl* control);
// Down then up.
void click(TControl* control, int x, int y, TMouseButton button = mbLeft);
// Down, up, double click, up.
void double_click(TControl* control, int x, int y);
// Key down, then (for a character key) its character, then key up; the key goes to the focused
// control of the control's window, or to the control when nothing there has the focus.
void key(TWinControl* control, WORD vk, TShiftState shift = 0);
// Runs the message loop until the pending events are handled.
void process_messages();

} // namespace vcl::testing
