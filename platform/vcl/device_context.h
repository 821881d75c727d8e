#pragma once
// What the GDI handles of this layer point to.

#include "platform/vcl/wingdi.h"

class TCanvas;
class TBitmap;

namespace vcl {
enum class gdi_kind { device_context = 0x44430000, bitmap = 0x424D0000 };
}

struct HDC__ {
    explicit HDC__(TCanvas* c) : canvas(c) {}
    const vcl::gdi_kind kind = vcl::gdi_kind::device_context;
    TCanvas* canvas;
    COLORREF text_color = 0;
    COLORREF bk_color = 0xFFFFFF;
    int bk_mode = OPAQUE;
};

struct HBITMAP__ {
    explicit HBITMAP__(TBitmap* b) : bitmap(b) {}
    const vcl::gdi_kind kind = vcl::gdi_kind::bitmap;
    TBitmap* bitmap;
};
