#pragma once
// Brush wrappers: the style of a brush, with a parameter block for each kind of brush, and the brush
// that carries it. Only the solid kind is ever chosen, and no GDI+ brush is made from a style.

#include "engine/core/holders.h"
#include "platform/gdiplus/gdiplus_classes.h"
#include "preview/gdi/gdi_startup.h"
#include "preview/gdi/gdi_values.h"

class GDIBrushStyle {
public:
    enum kind_t { solid_kind = 0 };
    struct solid_block {
        GDIColor color;
    };
    struct hatch_block {
        std::int32_t style = 0;
        GDIColor fore;
        GDIColor back;
    };
    struct linear_gradient_block {
        GDIColor first;
        GDIColor second;
        GDIRect bounds;
    };
    struct path_gradient_block {
        Gdiplus::GraphicsPath path{Gdiplus::FillModeAlternate};
    };
    struct texture_block {
        GDIRect bounds;
    };

    refGDIPlus gdiplus;
    BYTE changed = 0; // bit 0: the kind was set
    std::int32_t kind = solid_kind;
    solid_block solid;
    hatch_block hatch;
    linear_gradient_block linear_gradient;
    path_gradient_block path_gradient;
    texture_block texture;
};

class GDIBrush {
public:
    GDIBrush() = default;
    ~GDIBrush();
    // Makes the style solid: its kind and its changed bit, nothing else.
    void set_solid();

    refGDIPlus gdiplus;
    ptr_t<Gdiplus::Brush> brush;
    GDIBrushStyle style;
};
