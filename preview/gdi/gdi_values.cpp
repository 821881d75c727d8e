/*
 * Makes each holder's GDI+ value at construction, releases it at destruction, and converts VCL
 * colours to ARGB.
 */
#include "preview/gdi/gdi_values.h"

GDIColor::GDIColor() {
    color.reset(new Gdiplus::Color(0xFF000000));
}

GDIColor::~GDIColor() {
    color.release();
}

void GDIColor::set_color(TColor value) {
    auto v = std::uint32_t(value);
    Gdiplus::ARGB b0 = v & 0xFF, b1 = (v >> 8) & 0xFF, b2 = (v >> 16) & 0xFF, b3 = v >> 24;
    // For example, 0x000000FF (red) gives 0xFFFF0000.
    color.get()->SetValue(((255 - b3) << 24) | (b0 << 16) | (b1 << 8) | b2);
}

GDIRect::GDIRect() {
    rect.reset(new Gdiplus::Rect{});
}

GDIRect::~GDIRect() {
    rect.release();
}
