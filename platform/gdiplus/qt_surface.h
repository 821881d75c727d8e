#pragma once
// VCL pixel memory (vcl::surface) as Qt images.

#include <QImage>

#include "platform/vcl/graphics.h"

namespace tvx::gdiplus {

// An image over the surface's memory with its rows in memory order: upside down for bottom-up memory
// (flipped() says so). Null for an empty surface.
struct surface_view {
    QImage image;
    bool flipped = false;
};
surface_view view_of(const vcl::surface& s);

// An independent top-down copy of a bottom-up 24- or 32-bit DIB; null for anything else.
QImage copy_of_dib(const BITMAPINFOHEADER& header, const BYTE* bits);

} // namespace tvx::gdiplus
