#pragma once
// A font wrapper with its settings and a solid black brush; no GDI+ font is made from them.

#include <string>

#include "engine/core/holders.h"
#include "platform/gdiplus/gdiplus_classes.h"
#include "preview/gdi/gdi_brush.h"
#include "preview/gdi/gdi_startup.h"

class GDIFont {
public:
    GDIFont();
    ~GDIFont();

    refGDIPlus gdiplus;
    ptr_t<Gdiplus::Font> font; // empty
    ptr_t<GDIBrush> brush;
    std::string face = "Arial";
    double size = 10.0;
    // Kept for a GDI+ font made from these settings, which nothing here makes: a style (0, regular), a
    // unit (2, pixels) and two flags.
    std::int32_t style = 0;
    std::int32_t unit = 2;
    BYTE flags[2] = {1, 1};
};
