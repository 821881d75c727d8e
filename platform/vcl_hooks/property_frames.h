#pragma once
// The modal property frame of the capture filters as a form: one tab per page the frame knows
// (others are left out), each working on the frame's first object as it is edited:
//   - the picture properties page: a track bar for each property the device reports (IAMVideoProcAmp),
//     set on the device as it moves, so the live picture follows;
//   - the deinterlace page: the filter's method and field order (IDeinterlaceControl).
// A "Close" button (or Escape, or the close box) ends the frame. With no page it knows the frame is
// not shown.

namespace vcl {

// Makes OleCreatePropertyFrame show these frames; called at start.
void install_property_frames();

} // namespace vcl
