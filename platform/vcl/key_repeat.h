#pragma once
// Held keys as the windows expect them: repeated key-downs and one key-up at the end.

namespace vcl {

// On X11 the server sends a release before every repeated press unless asked not to, and Qt can only
// guess which releases were repeats (a guess a busy program loses). This asks the server for the
// repeats alone. Nothing on other window systems.
void detect_key_repeats();

} // namespace vcl
