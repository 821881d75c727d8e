// The flat calls: objects made and drawn over QPainter.

#include <QPainter>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gdiplus/gdiplus.h"
#include "platform/gdiplus/qt_surface.h"
#include "platform/gdiplus/startup_state.h"

// The painter is declared after target, so it is destroyed first; it paints into target's image,
// and GdipDeleteGraphics ends it before the object is freed.
struct GpGraphics {
    tvx::gdiplus::surface_view target;
    QPainter painter;
};

struct GpImage {
    QImage picture;
};

// A pen and a path only hold the values they were made with; nothing in this file draws with them.
struct GpPen {
    Gdiplus::ARGB color;
    Gdiplus::REAL width;
};

struct GpPath {
    Gdiplus::FillMode mode;
};

using namespace Gdiplus;
using tvx::gdiplus::started;

// Plain malloc, so GdiplusBase's noexcept operator new gets a null pointer rather than an
// exception when memory runs out.
void* GdipAlloc(std::size_t size) {
    return std::malloc(size);
}

void GdipFree(void* block) {
    std::free(block);
}

GpStatus GdipCreateFromHDC(HDC dc, GpGraphics** graphics) {
    if (graphics == nullptr) return InvalidParameter;
    *graphics = nullptr;
    // The out pointer is already null here, so every failure below leaves the caller holding null.
    if (!started()) return GdiplusNotInitialized;
    TCanvas* canvas = vcl::canvas_of(dc);
    if (canvas == nullptr) return InvalidParameter;
    tvx::gdiplus::surface_view view = tvx::gdiplus::view_of(canvas->Surface());
    // view_of gives a null image for an empty surface or one that is not 3 or 4 bytes per pixel;
    // that is reported as Win32Error.
    if (view.image.isNull()) return Win32Error;
    // Held in a unique_ptr so each failing return below frees it; it is released to the caller
    // only once the painter has begun.
    auto made = std::make_unique<GpGraphics>();
    made->target = std::move(view);
    // The painter begins on the image stored inside the object, not on the local view, because the
    // object outlives this call.
    if (!made->painter.begin(&made->target.image)) return Win32Error;
    if (made->target.flipped) {
        // Bottom-up memory: device row 0 is the picture's last row.
        made->painter.translate(0, made->target.image.height());
        // Together with the translate, device y maps to height minus y: with a height of 480,
        // device row 0 lands on picture row 479.
        made->painter.scale(1, -1);
    }
    *graphics = made.release();
    // Counts live graphics for the test seam; GdipDeleteGraphics takes the count down again.
    tvx::gdiplus::graphics_made();
    return Ok;
}

GpStatus GdipDeleteGraphics(GpGraphics* graphics) {
    if (graphics == nullptr) return InvalidParameter;
    graphics->painter.end();
    delete graphics;
    tvx::gdiplus::graphics_deleted();
    return Ok;
}

GpStatus GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode) {
    if (!started()) return GdiplusNotInitialized;
    if (graphics == nullptr) return InvalidParameter;
    // Only HighQuality turns antialiasing on; the default, HighSpeed and any other value turn it
    // off.
    graphics->painter.setRenderHint(QPainter::Antialiasing, mode == SmoothingModeHighQuality);
    return Ok;
}

GpStatus GdipSetPageUnit(GpGraphics* graphics, Unit unit) {
    if (!started()) return GdiplusNotInitialized;
    if (graphics == nullptr) return InvalidParameter;
    // No scaling is applied: the three units equal to device pixels are accepted and any other is
    // refused, and coordinates stay unchanged either way.
    return unit == UnitPixel || unit == UnitWorld || unit == UnitDisplay ? Ok : NotImplemented;
}

GpStatus GdipCreateBitmapFromHBITMAP(HBITMAP bitmap, HPALETTE, GpImage** image) {
    if (image == nullptr) return InvalidParameter;
    *image = nullptr;
    if (!started()) return GdiplusNotInitialized;
    DWORD header_size = 0, bits_size = 0;
    GetDIBSizes(bitmap, header_size, bits_size);
    // A header smaller than BITMAPINFOHEADER or no pixel bytes means there is nothing to copy.
    if (header_size < sizeof(BITMAPINFOHEADER) || bits_size == 0) return InvalidParameter;
    std::vector<BYTE> header(header_size), bits(bits_size);
    if (!GetDIB(bitmap, nullptr, header.data(), bits.data())) return InvalidParameter;
    QImage copy =
        tvx::gdiplus::copy_of_dib(*reinterpret_cast<const BITMAPINFOHEADER*>(header.data()), bits.data());
    // copy_of_dib gives a null image for compressed, non-24/32-bit or top-down DIBs.
    if (copy.isNull()) return InvalidParameter;
    *image = new GpImage{std::move(copy)};
    return Ok;
}

GpStatus GdipDisposeImage(GpImage* image) {
    if (image == nullptr) return InvalidParameter;
    delete image;
    return Ok;
}

GpStatus GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, int x, int y, int width, int height) {
    if (!started()) return GdiplusNotInitialized;
    if (graphics == nullptr || image == nullptr) return InvalidParameter;
    // An empty rectangle is not an error: the call succeeds and draws nothing.
    if (width <= 0 || height <= 0) return Ok;
    // The smooth transform makes the scaling bilinear; the hint stays set on the painter for later
    // draws.
    graphics->painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    graphics->painter.drawImage(QRect(x, y, width, height), image->picture);
    return Ok;
}

GpStatus GdipCreatePen1(ARGB color, REAL width, Unit, GpPen** pen) {
    if (pen == nullptr) return InvalidParameter;
    *pen = nullptr;
    if (!started()) return GdiplusNotInitialized;
    *pen = new GpPen{color, width};
    return Ok;
}

GpStatus GdipDeletePen(GpPen* pen) {
    if (pen == nullptr) return InvalidParameter;
    delete pen;
    return Ok;
}

GpStatus GdipCreatePath(FillMode mode, GpPath** path) {
    if (path == nullptr) return InvalidParameter;
    *path = nullptr;
    if (!started()) return GdiplusNotInitialized;
    *path = new GpPath{mode};
    return Ok;
}

GpStatus GdipDeletePath(GpPath* path) {
    if (path == nullptr) return InvalidParameter;
    delete path;
    return Ok;
}

// No call here makes fonts or brushes, so every pointer passed in is refused.
GpStatus GdipDeleteFont(GpFont*) {
    return InvalidParameter;
}

GpStatus GdipDeleteBrush(GpBrush*) {
    return InvalidParameter;
}
