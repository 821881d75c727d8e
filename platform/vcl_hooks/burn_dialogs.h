#pragma once
// The windows of a disc burn as forms, over the owner's form (over the main form without one): the
// save dialog that asks where a disc image goes (an ".iso" file, asking before it replaces one), and
// a modal progress window with the step, a bar and "Отмена", which closes by itself when the burn
// has ended. Closing it, or "Отмена", asks the burn to stop and waits for it.

namespace vcl {

// Makes disc burns show these windows; called at start, on the window thread.
void install_burn_dialogs();

} // namespace vcl
