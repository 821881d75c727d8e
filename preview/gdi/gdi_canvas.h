#pragma once
// A GDI+ drawing surface on a VCL canvas, with a default font, brush and pen. The graphics is bound to
// the canvas's device context by attach; a paint's context is valid only during that paint, so a
// window attaches at the start of each paint and detaches (attach(nullptr)) at its end.

#include "engine/core/holders.h"
#include "platform/gdiplus/gdiplus_classes.h"
#include "platform/vcl/graphics.h"
#include "preview/gdi/gdi_brush.h"
#include "preview/gdi/gdi_font.h"
#include "preview/gdi/gdi_pen.h"
#include "preview/gdi/gdi_startup.h"

class GDICanvas {
public:
    GDICanvas();
    ~GDICanvas();
    // With a canvas: releases the graphics held, then makes one on the canvas's device context, in
    // device pixels without antialiasing. With null: releases the graphics only.
    void attach(TCanvas* canvas);

    refGDIPlus gdiplus;
    ptr_t<Gdiplus::Graphics> graphics;
    ptr_t<GDIFont> font;
    ptr_t<GDIBrush> brush;
    ptr_t<GDIPen> pen;
};
