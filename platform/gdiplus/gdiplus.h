#pragma once
// GDI+ as the preview draws with it, over QPainter: start-up and shutdown, a graphics on a device
// context of the VCL layer, a bitmap copied from a VCL bitmap, one scaled image draw, and the pens
// and paths the drawing wrappers make. The types live in namespace Gdiplus, the calls at global scope.
//
// A graphics draws on the memory the device context's canvas paints on when the graphics is made: a
// paint's back buffer (valid only during that paint) or a bitmap's pixels. It must be deleted before
// that memory goes. The calls that make or use objects answer GdiplusNotInitialized while GDI+ is not
// started; those that delete or free always do. User-interface thread only.

#include <cstddef>
#include <cstdint>

#include "platform/vcl/wingdi.h"

namespace Gdiplus {

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    NotImplemented = 6,
    Win32Error = 7,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
};

using ARGB = DWORD;
using REAL = float;

enum SmoothingMode { SmoothingModeDefault = 0, SmoothingModeHighSpeed = 1, SmoothingModeHighQuality = 2 };
enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2 };
enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };

struct GdiplusStartupInput {
    std::uint32_t GdiplusVersion = 1; // only 1 is known
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};

} // namespace Gdiplus

struct GpGraphics;
struct GpImage;
struct GpPen;
struct GpPath;
struct GpFont;
struct GpBrush;
using GpStatus = Gdiplus::Status;

// Starts GDI+ and gives a token for the matching shutdown; several starts may be active at once.
GpStatus GdiplusStartup(std::uintptr_t* token, const Gdiplus::GdiplusStartupInput* input,
                        Gdiplus::GdiplusStartupOutput* output);
void GdiplusShutdown(std::uintptr_t token);

// Memory for the header classes (gdiplus_classes.h); null when there is none.
void* GdipAlloc(std::size_t size);
void GdipFree(void* block);

// A graphics on the context's canvas: InvalidParameter for a null context, Win32Error when the
// canvas has no memory to paint on.
GpStatus GdipCreateFromHDC(HDC dc, GpGraphics** graphics);
GpStatus GdipDeleteGraphics(GpGraphics* graphics);
// SmoothingModeHighSpeed and the default draw without antialiasing, SmoothingModeHighQuality with.
GpStatus GdipSetSmoothingMode(GpGraphics* graphics, Gdiplus::SmoothingMode mode);
// Coordinates are device pixels: UnitPixel, and UnitWorld and UnitDisplay, which equal it here.
GpStatus GdipSetPageUnit(GpGraphics* graphics, Gdiplus::Unit unit);

// An independent copy of the bitmap's pixels at this moment; InvalidParameter for a null or empty
// bitmap. The palette is not used (the bitmaps are 24 or 32 bits).
GpStatus GdipCreateBitmapFromHBITMAP(HBITMAP bitmap, HPALETTE palette, GpImage** image);
GpStatus GdipDisposeImage(GpImage* image);
// The whole image scaled (bilinear) into the rectangle at (x, y), clipped to the graphics' surface;
// a width or height of 0 or less draws nothing.
GpStatus GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, int x, int y, int width, int height);

GpStatus GdipCreatePen1(Gdiplus::ARGB color, Gdiplus::REAL width, Gdiplus::Unit unit, GpPen** pen);
GpStatus GdipDeletePen(GpPen* pen);
GpStatus GdipCreatePath(Gdiplus::FillMode mode, GpPath** path);
GpStatus GdipDeletePath(GpPath* path);
// Nothing here makes fonts or brushes: these only refuse what is not one.
GpStatus GdipDeleteFont(GpFont* font);
GpStatus GdipDeleteBrush(GpBrush* brush);

namespace tvx::gdiplus {

// Test seams: how often GDI+ was started and shut down, the graphics alive, and a fault for the next
// GdiplusStartup (a failing status, or an exception as when the library is missing).
struct activity {
    int startups = 0;
    int shutdowns = 0;
    int live_graphics = 0;
};
activity current_activity();
enum class startup_fault { none, status, missing_library };
void set_startup_fault(startup_fault fault);

} // namespace tvx::gdiplus
