/*
 * Answers GetDeviceCaps from a printer page when the context has one, else from the canvas
 * surface's pixel size and the fonts' pixels per inch.
 */
#include "platform/vcl/device_context.h"
#include "platform/vcl/graphics.h"

int GetDeviceCaps(HDC dc, int index) {
    if (!dc) return 0;
    if (dc->page) return dc->page->caps(index);
    const vcl::surface& s = dc->canvas->Surface();
    switch (index) {
    case HORZRES:
    case PHYSICALWIDTH:
        return s.width;
    case VERTRES:
    case PHYSICALHEIGHT:
        return s.height;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return TFont::PixelsPerInch;
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY:
    default:
        return 0;
    }
}
