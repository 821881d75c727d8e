#pragma once
// What the GDI handles of this layer point to.

#include "platform/vcl/wingdi.h"

class TCanvas;
class TBitmap;
struct TRect;

namespace vcl {
enum class gdi_kind { device_context = 0x44430000, bitmap = 0x424D0000 };
struct surface;

// A device that is not pixel memory: a printer's page. Its context answers GetDeviceCaps from it,
// and StretchDIBits draws on it.
class page_device {
public:
    virtual ~page_device() = default;
    virtual int caps(int index) const = 0;
    // The source rectangle of the picture scaled into the destination rectangle, in device pixels.
    virtual bool draw(const TRect& dest, const surface& picture, const TRect& source) = 0;
};
} // namespace vcl

struct HDC__ {
    explicit HDC__(TCanvas* c) : canvas(c) {}
    const vcl::gdi_kind kind = vcl::gdi_kind::device_context;
    TCanvas* canvas;
    COLORREF text_color = 0;
    COLORREF bk_color = 0xFFFFFF;
    int bk_mode = OPAQUE;
    vcl::page_device* page = nullptr; // a printer's page; null for a canvas on memory
};

struct HBITMAP__ {
    explicit HBITMAP__(TBitmap* b) : bitmap(b) {}
    const vcl::gdi_kind kind = vcl::gdi_kind::bitmap;
    TBitmap* bitmap;
};
