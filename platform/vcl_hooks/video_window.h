#pragma once
// Live video in the windows: the capture graphs' pictures are drawn, scaled, over the control that
// owns each graph's video window (a panel's Handle), at the window's position in it, while the window
// is visible. The pictures come from the streaming threads; drawing happens on the window thread,
// and a control destroyed in the meantime is simply no longer drawn on.

namespace vcl {

// Makes the capture layer hand its pictures to the windows; once per process, before a graph runs.
void install_video_host();

} // namespace vcl
