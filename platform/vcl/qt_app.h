#pragma once
// The process's single Qt application object, which fonts, images and windows need.

namespace vcl {

// Creates the QApplication on first use (offscreen when no display is configured, 96 dots per inch,
// no scaling, Qt's own texts and its default locale Russian) and leaves an existing one alone. Safe to call
// from any thread, any number of times; the first call should come from the thread that will run the event
// loop.
void ensure_qt();

} // namespace vcl
