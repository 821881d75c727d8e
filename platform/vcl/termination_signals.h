#pragma once
// A termination request from outside (SIGTERM, SIGINT, SIGHUP) closes the main form as its close button
// would, on the window thread, so the program ends through its normal shutdown and saves what it keeps.
// The handlers are one-shot: a second signal ends the process at once, for a shutdown that hangs.

namespace vcl {

// Installs the handlers at once, with no window or Qt application yet: a request that arrives before
// the message loop runs (while the windows are built) is kept, and the main form closes as soon as the
// loop starts. A program calls it first thing; without it the handlers come with the message loop.
void catch_termination_signals();

// Delivers the requests while the message loop runs, installing the handlers if need be. Safe to call
// again.
void close_main_form_on_termination_signals();

} // namespace vcl
