#pragma once
// Losing the display (the X server ends, or the connection to it breaks) while the program runs ends it
// as a termination request does: on the window thread, the main form closes as its close button would,
// the windows are destroyed (Application->DestroyComponents()), and the process exits with status 0
// through the normal exit, so that what the program keeps at exit is saved. Qt ends the process on
// its own as soon as it meets the broken connection; this runs before it does, from Qt's warning about
// it. The message loop is never entered again: it would meet the broken connection once more.
//
// From the loss on no window opens: a message box, asked on any thread, answers at once as Escape would
// (so a worker that asks while the window thread waits for it to stop cannot hang the end).

namespace vcl {

// Installs the watch on the Qt application's X connection; without one (offscreen, no display) it does
// nothing. Safe to call again.
void end_program_on_display_loss();

// The display has gone and the program is ending; any thread.
bool display_lost();

} // namespace vcl
