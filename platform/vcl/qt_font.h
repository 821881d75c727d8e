#pragma once
// The Qt font that stands for a VCL font, for the layer's own drawing code (canvases, windows).

#include <QFont>

class TFont;

namespace vcl {

// The family resolved to an installed metric-compatible one, the size in pixels at 96 dots per inch,
// hinted and unkerned as GDI draws.
QFont qt_font(const TFont& font);

} // namespace vcl
