/*
 * Makes a black GDI+ pen of the wrapper's width, released at destruction.
 */
#include "preview/gdi/gdi_pen.h"

GDIPen::GDIPen() {
    color.set_color(clBlack);
    pen.reset(new Gdiplus::Pen(Gdiplus::Color(color.color.get()->GetValue()), Gdiplus::REAL(width)));
}

GDIPen::~GDIPen() {
    pen.release();
}
