/*
 * Wraps VCL surface memory in Qt images without copying, and copies bottom-up 24- or 32-bit DIBs
 * into opaque, top-down RGB32 images. view_of is for painting straight onto live memory;
 * copy_of_dib is for images that must outlive their bitmap.
 */
#include "platform/gdiplus/qt_surface.h"
#include "platform/win32/dib.h"

namespace tvx::gdiplus {
namespace {

QImage::Format format_for(int bytes_per_pixel) {
    return bytes_per_pixel == 4 ? QImage::Format_RGB32 : QImage::Format_BGR888;
}

} // namespace

surface_view view_of(const vcl::surface& s) {
    if (s.empty() || (s.bytes_per_pixel != 3 && s.bytes_per_pixel != 4)) return {};
    bool bottom_up = s.pitch < 0;
    // With a negative pitch the last row has the lowest address, so the image starts there and
    // uses the positive pitch: height 100 and pitch -1200 start at row 99 with pitch 1200.
    BYTE* lowest = bottom_up ? s.row(s.height - 1) : s.top;
    qsizetype pitch = bottom_up ? -s.pitch : s.pitch;
    return {QImage(lowest, s.width, s.height, pitch, format_for(s.bytes_per_pixel)), bottom_up};
}

QImage copy_of_dib(const BITMAPINFOHEADER& h, const BYTE* bits) {
    if (h.biCompression != BI_RGB || (h.biBitCount != 24 && h.biBitCount != 32) || h.biWidth <= 0 ||
        h.biHeight <= 0 || bits == nullptr)
        return {};
    const int bytes = h.biBitCount / 8;
    // The stride is the DIB's padded row size as win32::dib_stride computes it.
    const qsizetype stride = win32::dib_stride(h.biWidth, h.biBitCount);
    QImage upside_down(bits, h.biWidth, h.biHeight, stride, format_for(bytes));
    // Kept as RGB32, the raster engine's own format; mirrored() copies.
    QImage copy = upside_down.mirrored(false, true).convertToFormat(QImage::Format_RGB32);
    // The fourth byte of a 32-bit DIB is not alpha: the copy is opaque.
    for (int y = 0; y < copy.height(); ++y) {
        auto* p = reinterpret_cast<QRgb*>(copy.scanLine(y));
        for (int x = 0; x < copy.width(); ++x)
            p[x] |= 0xFF000000u;
    }
    return copy;
}

} // namespace tvx::gdiplus
