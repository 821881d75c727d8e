/*
 * Makes a GDI+ bitmap from a VCL bitmap's handle and palette and replaces the held one; a null
 * source gives null handles.
 */
#include "preview/gdi/gdi_bitmap.h"

GDIBitmap::~GDIBitmap() {
    bitmap.release();
}

void GDIBitmap::set_bitmap(TBitmap* source) {
    HBITMAP handle = source != nullptr ? source->Handle() : nullptr;
    HPALETTE palette = source != nullptr ? source->Palette() : nullptr;
    bitmap.release();
    bitmap.reset(new Gdiplus::Bitmap(handle, palette));
}

Gdiplus::Bitmap* GDIBitmap::native() const {
    if (bitmap.empty()) return nullptr;
    return bitmap.get();
}
