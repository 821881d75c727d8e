#pragma once
// A GDI+ copy of a VCL bitmap, taken when set_bitmap is called: later changes of the VCL bitmap show
// only after the next set_bitmap.

#include "engine/core/holders.h"
#include "platform/gdiplus/gdiplus_classes.h"
#include "platform/vcl/graphics.h"
#include "preview/gdi/gdi_startup.h"

class GDIBitmap {
public:
    GDIBitmap() = default;
    ~GDIBitmap();
    // Replaces the copy with a new one of the bitmap (its bitmap and palette handles).
    void set_bitmap(TBitmap* bitmap);
    // The copy, or null when there is none.
    Gdiplus::Bitmap* native() const;

    refGDIPlus gdiplus;
    ptr_t<Gdiplus::Bitmap> bitmap;
};
