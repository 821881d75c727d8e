#pragma once
// A termination request from outside (SIGTERM, SIGINT, SIGHUP) closes the main form as its close button
// would, on the window thread, so the program ends through its normal shutdown and saves what it keeps.
// The handlers are one-shot: a second signal ends the process at once, for a shutdown that hangs.

namespace vcl {

// Installs the handlers; the requests are delivered while the message loop runs. Safe to call again.
void close_main_form_on_termination_signals();

} // namespace vcl
