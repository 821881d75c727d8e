/*
 * Builds a canvas's default font, brush and pen, releases all four holders at destruction, and
 * binds a GDI+ graphics to a VCL canvas's device context.
 */
#include "preview/gdi/gdi_canvas.h"

GDICanvas::GDICanvas() {
    font.reset(new GDIFont);
    brush.reset(new GDIBrush);
    pen.reset(new GDIPen);
}

GDICanvas::~GDICanvas() {
    graphics.release();
    font.release();
    brush.release();
    pen.release();
}

void GDICanvas::attach(TCanvas* canvas) {
    graphics.release();
    if (canvas == nullptr) return;
    HDC dc = canvas->Handle();
    graphics.reset(new Gdiplus::Graphics(dc));
    if (graphics.empty()) return;
    auto g = graphics.get();
    g->SetSmoothingMode(Gdiplus::SmoothingModeHighSpeed);
    g->SetPageUnit(Gdiplus::UnitPixel);
}
