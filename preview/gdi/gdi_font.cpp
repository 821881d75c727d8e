/*
 * Gives each font its own solid black brush, releasing the font at destruction.
 */
#include "preview/gdi/gdi_font.h"

GDIFont::GDIFont() {
    brush.reset(new GDIBrush);
    brush.get()->style.solid.color.set_color(clBlack);
    brush.get()->set_solid();
}

GDIFont::~GDIFont() {
    font.release();
}
