#pragma once
// The settings dialogs of the built-in codecs as forms: the Motion JPEG codec's quality (1..100) on a
// track bar, with OK and Cancel, titled with the codec's description. Shown modally over the owner's
// form (over the main form when there is no owner), from any thread: a call from another thread waits
// while the window thread shows it.

namespace vcl {

// Makes the codecs show these dialogs for their configure message; called at start.
void install_codec_dialogs();

} // namespace vcl
