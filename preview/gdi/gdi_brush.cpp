/*
 * Tears down a brush wrapper and sets its style's kind to solid.
 */
#include "preview/gdi/gdi_brush.h"

GDIBrush::~GDIBrush() {
    brush.release();
}

void GDIBrush::set_solid() {
    style.kind = GDIBrushStyle::solid_kind;
    style.changed |= 1;
}
