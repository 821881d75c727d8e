#pragma once
// A pen wrapper: black, one unit wide, with its GDI+ pen made from that colour and width.

#include "engine/core/holders.h"
#include "platform/gdiplus/gdiplus_classes.h"
#include "preview/gdi/gdi_brush.h"
#include "preview/gdi/gdi_startup.h"
#include "preview/gdi/gdi_values.h"

class GDIPen {
public:
    GDIPen();
    ~GDIPen();

    refGDIPlus gdiplus;
    ptr_t<Gdiplus::Pen> pen;
    ptr_t<GDIBrush> brush; // empty
    GDIColor color;
    std::int32_t width = 1;
};
