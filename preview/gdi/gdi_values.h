#pragma once
// Colour and rectangle wrappers: a GDI+ value held in a holder, and a GDI+ user for their lifetime.

#include "engine/core/holders.h"
#include "platform/gdiplus/gdiplus_classes.h"
#include "platform/vcl/graphics.h"
#include "preview/gdi/gdi_startup.h"

// Opaque black until set.
class GDIColor {
public:
    GDIColor();
    ~GDIColor();
    // From a VCL colour 0x00BBGGRR: red and blue trade places and the high byte, inverted, becomes the
    // alpha, so ordinary colours are opaque and system colours (high byte 0xFF) fully transparent.
    void set_color(TColor color);

    refGDIPlus gdiplus;
    ptr_t<Gdiplus::Color> color;
};

// All zeros.
class GDIRect {
public:
    GDIRect();
    ~GDIRect();

    refGDIPlus gdiplus;
    ptr_t<Gdiplus::Rect> rect;
};
