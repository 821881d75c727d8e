/*
 * Implements a few Win32 GDI calls on the VCL canvas that a device context carries. The text calls
 * keep colours and background mode in the context, and every draw goes through the canvas's
 * draw_text with that state; PolyTextOutA adds a fill and a clip per entry. GetObjectA fills a
 * BITMAP or DIBSECTION from a TBitmap, and StretchDIBits wraps the caller's pixels in a surface
 * for the context's page or its canvas.
 */
#include <cstring>

#include "platform/vcl/device_context.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/pixels.h"
#include "platform/win32/dib.h"

namespace {

TRect to_rect(const RECT& r) {
    return {int(r.left), int(r.top), int(r.right), int(r.bottom)};
}

constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// One text in the context's state; per-character advances when dx is given.
bool draw(HDC dc, int x, int y, LPCSTR text, int count, const int* dx, const TRect* clip) {
    // A zero count with a null text passes and draws an empty string.
    if (!dc || count < 0 || (count > 0 && !text)) return false;
    bool opaque = dc->bk_mode == OPAQUE;
    if (!dx) {
        dc->canvas->draw_text(x, y, std::string_view(text, std::size_t(count)), dc->text_color, opaque,
                              dc->bk_color, clip);
        return true;
    }
    // Each byte is drawn alone and x advances by its own entry, so dx needs count entries; dx
    // {7,5} puts the second byte at x+7.
    for (int i = 0; i < count; ++i) {
        dc->canvas->draw_text(x, y, std::string_view(text + i, 1), dc->text_color, opaque, dc->bk_color,
                              clip);
        x += dx[i];
    }
    return true;
}

} // namespace

int SetBkMode(HDC dc, int mode) {
    // Any other mode returns 0 and leaves the current mode.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int old = dc->bk_mode;
    dc->bk_mode = mode;
    return old;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->text_color;
    // The high byte is masked off, so only the 0x00BBGGRR part is kept.
    dc->text_color = color & 0xFFFFFF;
    return old;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->bk_color;
    dc->bk_color = color & 0xFFFFFF;
    return old;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
    return draw(dc, x, y, text, count, nullptr, nullptr) ? TRUE : FALSE;
}

BOOL PolyTextOutA(HDC dc, const POLYTEXTA* texts, int count) {
    if (!dc || count < 0 || (count > 0 && !texts)) return FALSE;
    for (int i = 0; i < count; ++i) {
        const POLYTEXTA& t = texts[i];
        TRect box = to_rect(t.rcl);
        // The box is filled in the background colour whatever the background mode.
        if (t.uiFlags & ETO_OPAQUE) dc->canvas->fill(box, TColor(dc->bk_color));
        // The first failing entry stops the loop; earlier entries stay drawn.
        if (!draw(dc, t.x, t.y, t.lpstr, int(t.n), t.pdx, (t.uiFlags & ETO_CLIPPED) ? &box : nullptr))
            return FALSE;
    }
    return TRUE;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
    // The handle's first member is read as its kind tag; anything but a bitmap gives 0.
    if (!object || *static_cast<const vcl::gdi_kind*>(object) != vcl::gdi_kind::bitmap) return 0;
    TBitmap* bitmap = static_cast<HBITMAP__*>(object)->bitmap;
    bool dib = bitmap->HandleType() == bmDIB;
    int full = dib ? int(sizeof(DIBSECTION)) : int(sizeof(BITMAP));
    // A null buffer asks for the size only.
    if (!buffer) return full;
    if (size < int(sizeof(BITMAP))) return 0;

    DIBSECTION ds{};
    BITMAPINFOHEADER h = bitmap->InfoHeader();
    ds.dsBm.bmWidth = h.biWidth;
    ds.dsBm.bmHeight = h.biHeight;
    ds.dsBm.bmWidthBytes = bitmap->BytesPerScanLine();
    ds.dsBm.bmPlanes = 1;
    ds.dsBm.bmBitsPixel = h.biBitCount;
    if (dib) {
        // The bottom row has the lowest address of the bottom-up memory.
        ds.dsBm.bmBits = bitmap->ScanLine(bitmap->Height() - 1);
        ds.dsBmih = h;
    }
    // A DIB gets the whole DIBSECTION only when the buffer holds it.
    int n = dib && size >= int(sizeof(DIBSECTION)) ? int(sizeof(DIBSECTION)) : int(sizeof(BITMAP));
    std::memcpy(buffer, &ds, std::size_t(n));
    return n;
}

TCanvas* vcl::canvas_of(HDC dc) {
    return dc ? dc->canvas : nullptr;
}

int StretchDIBits(HDC dc, int x_dest, int y_dest, int dest_width, int dest_height, int x_src, int y_src,
                  int src_width, int src_height, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop) {
    if (!dc || !bits || !info || usage != DIB_RGB_COLORS || rop != SRCCOPY) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biCompression != BI_RGB || (h.biBitCount != 24 && h.biBitCount != 32) || h.biWidth <= 0 ||
        h.biHeight == 0)
        return 0;
    const int width = h.biWidth, height = h.biHeight > 0 ? h.biHeight : -h.biHeight, bpp = h.biBitCount / 8;
    const std::ptrdiff_t stride = tvx::win32::dib_stride(width, h.biBitCount);
    // The caller's block is only read.
    auto* base = const_cast<BYTE*>(static_cast<const BYTE*>(bits));
    // A positive height means bottom-up rows: the surface starts at the last row in memory and
    // steps back with a negative pitch.
    vcl::surface src = h.biHeight > 0
                           ? vcl::surface{base + (height - 1) * stride, -stride, width, height, bpp}
                           : vcl::surface{base, stride, width, height, bpp};
    // y_src counts from the bottom of a bottom-up block: height 100, y_src 10, src_height 20 gives
    // top row 70.
    const int top = h.biHeight > 0 ? height - y_src - src_height : y_src;
    const TRect dest = Bounds(x_dest, y_dest, dest_width, dest_height),
                source = Bounds(x_src, top, src_width, src_height);
    // Through a page the line count is returned only when the page draws.
    if (dc->page) return dc->page->draw(dest, src, source) ? (src_height < 0 ? -src_height : src_height) : 0;
    vcl::stretch_copy(dc->canvas->Surface(), dest, src, source);
    return src_height < 0 ? -src_height : src_height;
}
