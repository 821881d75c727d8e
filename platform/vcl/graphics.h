#pragma once
// VCL graphics: colours, fonts, pens, brushes, canvases and bitmaps.
//
// A TBitmap is a bottom-up DIB section in memory: ScanLine(0) is the top row and holds the highest
// address, rows are padded to a multiple of 4 bytes, 24-bit pixels are B, G, R and 32-bit pixels
// B, G, R, X. A TCanvas paints on such memory (a bitmap's, or a window's back buffer); it may be used
// from a worker thread between Lock and Unlock. Texts are code page 1251 bytes.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/systypes.h"
#include "platform/vcl/sysutils.h"
#include "platform/vcl/wingdi.h"

// Colour as 0x00BBGGRR; values with the high byte 0xFF name a system colour (index in the low byte).
using TColor = std::int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLtGray = clSilver;
constexpr TColor clDkGray = clGray;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor system_color(int index) {
    return TColor(0xFF000000u | unsigned(index));
}
constexpr TColor clScrollBar = system_color(0);
constexpr TColor clBackground = system_color(1);
constexpr TColor clActiveCaption = system_color(2);
constexpr TColor clInactiveCaption = system_color(3);
constexpr TColor clMenu = system_color(4);
constexpr TColor clWindow = system_color(5);
constexpr TColor clWindowFrame = system_color(6);
constexpr TColor clMenuText = system_color(7);
constexpr TColor clWindowText = system_color(8);
constexpr TColor clCaptionText = system_color(9);
constexpr TColor clActiveBorder = system_color(10);
constexpr TColor clInactiveBorder = system_color(11);
constexpr TColor clAppWorkSpace = system_color(12);
constexpr TColor clHighlight = system_color(13);
constexpr TColor clHighlightText = system_color(14);
constexpr TColor clBtnFace = system_color(15);
constexpr TColor clBtnShadow = system_color(16);
constexpr TColor clGrayText = system_color(17);
constexpr TColor clBtnText = system_color(18);
constexpr TColor clInactiveCaptionText = system_color(19);
constexpr TColor clBtnHighlight = system_color(20);
constexpr TColor cl3DDkShadow = system_color(21);
constexpr TColor cl3DLight = system_color(22);
constexpr TColor clInfoText = system_color(23);
constexpr TColor clInfoBk = system_color(24);

// The plain 0x00BBGGRR value of a colour, system colours resolved; clNone and clDefault give black.
TColor ColorToRGB(TColor color);

// Change notification shared by fonts, pens and brushes.
class TGraphicsObject {
public:
    virtual ~TGraphicsObject() = default;
    std::function<void()> OnChange;

protected:
    void Changed() const {
        if (OnChange) OnChange();
    }
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

class TFontStyles {
public:
    constexpr TFontStyles() = default;
    constexpr bool Contains(TFontStyle s) const { return bits_ & bit(s); }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr TFontStyles operator<<(TFontStyle s) const { return TFontStyles(bits_ | bit(s)); }
    constexpr TFontStyles operator>>(TFontStyle s) const { return TFontStyles(bits_ & ~bit(s)); }
    constexpr TFontStyles& operator<<=(TFontStyle s) { return *this = *this << s; }
    constexpr TFontStyles& operator>>=(TFontStyle s) { return *this = *this >> s; }
    constexpr bool operator==(const TFontStyles&) const = default;

private:
    constexpr explicit TFontStyles(unsigned bits) : bits_(bits) {}
    static constexpr unsigned bit(TFontStyle s) { return 1u << unsigned(s); }
    unsigned bits_ = 0;
};

using TFontCharset = BYTE;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset RUSSIAN_CHARSET = 204;

enum TFontPitch { fpDefault, fpVariable, fpFixed };

// A font at 96 dots per inch: Size in points, Height in pixels (negative: the em height, as Windows
// has it). Families without a local font resolve to a metric-compatible one (Arial to Liberation Sans).
class TFont : public TGraphicsObject {
public:
    static constexpr int PixelsPerInch = 96;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    int Size() const;
    void SetSize(int points);
    int Height() const { return height_; }
    void SetHeight(int pixels);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    TFontCharset Charset() const { return charset_; }
    void SetCharset(TFontCharset charset);
    TFontPitch Pitch() const { return pitch_; }
    void SetPitch(TFontPitch pitch);
    void Assign(const TFont& other);

    bool operator==(const TFont& other) const;

private:
    std::string name_ = "MS Sans Serif";
    int height_ = -11;
    TColor color_ = clWindowText;
    TFontStyles style_;
    TFontCharset charset_ = DEFAULT_CHARSET;
    TFontPitch pitch_ = fpDefault;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };

class TPen : public TGraphicsObject {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Width() const { return width_; }
    void SetWidth(int width);
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle style);
    void Assign(const TPen& other);

private:
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = psSolid;
};

enum TBrushStyle {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};

class TBrush : public TGraphicsObject {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle style);
    void Assign(const TBrush& other);

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
};

namespace vcl {

// Pixel memory a canvas paints on: row y starts at top + y * pitch (pitch is negative for bottom-up
// memory); 3 or 4 bytes per pixel in B, G, R(, X) order.
struct surface {
    BYTE* top = nullptr;
    std::ptrdiff_t pitch = 0;
    int width = 0;
    int height = 0;
    int bytes_per_pixel = 0;

    BYTE* row(int y) const { return top + y * pitch; }
    bool empty() const { return !top || width <= 0 || height <= 0; }
};

struct text_cache;

} // namespace vcl

class TCanvas;
class TStream;

// A picture that can be drawn on a canvas.
class TGraphic {
public:
    virtual ~TGraphic() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const { return Width() == 0 || Height() == 0; }
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;
    void LoadFromFile(const std::string& file_name);
    void SaveToFile(const std::string& file_name);

    // The picture's pixels as a surface, for drawing; empty when there is no picture.
    virtual vcl::surface Pixels() = 0;
};

class TCanvas {
public:
    TCanvas();
    virtual ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TFont* Font() { return &font_; }
    TPen* Pen() { return &pen_; }
    TBrush* Brush() { return &brush_; }

    // Re-entrant: a thread may lock a canvas it holds again; each Lock needs its Unlock.
    void Lock();
    void Unlock();
    bool TryLock();
    int LockCount() const;

    // The device context of this canvas, carrying its font and the GDI text state.
    HDC Handle();

    TPoint PenPos() const { return pen_pos_; }
    void MoveTo(int x, int y);
    // A line in the pen from the pen position to (x, y), the end point itself left out.
    void LineTo(int x, int y);
    // Pens and brushes draw solid whatever their pattern style; a pen wider than 1 stays inside the
    // figure. Frame in the pen and interior in the brush; covers x in [left, right-1], y in [top, bottom-1].
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void FillRect(const TRect& r);
    void FrameRect(const TRect& r);

    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    // Text cell's top-left corner at (x, y), in the font; the background in the brush unless it is clear.
    void TextOut(int x, int y, std::string_view text);
    // TextOut clipped to r.
    void TextRect(const TRect& r, int x, int y, std::string_view text);
    TSize TextExtent(std::string_view text);
    int TextWidth(std::string_view text) { return TextExtent(text).cx; }
    int TextHeight(std::string_view text) { return TextExtent(text).cy; }

    void Draw(int x, int y, TGraphic* graphic);
    // Scales the graphic into r (nearest pixel), clipped to the canvas; r may reach past any edge.
    void StretchDraw(const TRect& r, TGraphic* graphic);
    void CopyRect(const TRect& dest, TCanvas* source, const TRect& source_rect);

    // The memory this canvas paints on; set by its owner (a bitmap, a window's back buffer).
    void AttachSurface(const vcl::surface& s) { surface_ = s; }
    const vcl::surface& Surface() const { return surface_; }
    // Fills, the bulk of a window's painting, reach only this part of the surface: for a repaint of a part
    // of a window whose other pixels are thrown away. Other drawing is not limited.
    void LimitFills(const TRect& area) { fill_limit_ = area; }

    // For the device-context calls.
    void draw_text(int x, int y, std::string_view text, COLORREF color, bool opaque, COLORREF background,
                   const TRect* clip);
    void fill(const TRect& r, TColor color, const TRect* clip = nullptr);

private:
    void apply_pending_state();

    TFont font_;
    TPen pen_;
    TBrush brush_;
    TPoint pen_pos_;
    vcl::surface surface_;
    std::optional<TRect> fill_limit_;
    mutable std::recursive_mutex lock_;
    std::atomic<int> lock_count_{0};
    bool font_changed_ = true;
    bool brush_changed_ = true;
    std::unique_ptr<HDC__> dc_;
    std::unique_ptr<vcl::text_cache> text_;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TBitmapHandleType { bmDIB, bmDDB };
enum TTransparentMode { tmAuto, tmFixed };

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};
class EInvalidGraphicOperation : public Exception {
public:
    using Exception::Exception;
};
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

// A new bitmap is empty, pfDevice (a device-dependent bitmap of 32 bits) until given a DIB format.
// Resizing keeps the picture at the top-left and fills new area with the canvas's brush colour;
// changing between 24 and 32 bits converts the pixels. A transparent bitmap is drawn on a canvas
// without the pixels of its transparent colour: with tmAuto the colour of its bottom-left pixel,
// with tmFixed the colour set (setting one selects tmFixed).
class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void SetWidth(int width) { SetSize(width, height_); }
    void SetHeight(int height) { SetSize(width_, height); }
    void SetSize(int width, int height);
    TPixelFormat PixelFormat() const { return format_; }
    // Only pfDevice, pf24bit and pf32bit are kept; others raise EInvalidGraphicOperation. Files
    // with 1, 4, 8 or 16 bits per pixel load as pf24bit.
    void SetPixelFormat(TPixelFormat format);
    TBitmapHandleType HandleType() const { return format_ == pfDevice ? bmDDB : bmDIB; }
    void SetHandleType(TBitmapHandleType type);

    // The row'th row from the top. A device bitmap becomes a 32-bit DIB first.
    // Raises EInvalidGraphicOperation for a row outside the bitmap.
    void* ScanLine(int row);
    int BytesPerScanLine() const { return stride_; }

    TCanvas* Canvas() { return &canvas_; }
    // Null while the bitmap is empty.
    HBITMAP Handle();
    // Pictures of 24 and 32 bits have no palette: always null.
    HPALETTE Palette() const { return nullptr; }

    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent) { transparent_ = transparent; }
    TTransparentMode TransparentMode() const { return transparent_mode_; }
    void SetTransparentMode(TTransparentMode mode) { transparent_mode_ = mode; }
    TColor TransparentColor() const;
    void SetTransparentColor(TColor color);

    // From another bitmap (a copy with its transparency), a JPEG image (its decoded picture, 24-bit)
    // or null (empty).
    void Assign(TGraphic* source);

    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    vcl::surface Pixels() override { return surface(); }

    // The header GetObject reports: biSizeImage filled, positive height (bottom-up).
    BITMAPINFOHEADER InfoHeader() const;

private:
    void reallocate(int width, int height, int bytes_per_pixel);
    vcl::surface surface();
    int bytes_per_pixel() const { return format_ == pf24bit ? 3 : 4; }

    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    TPixelFormat format_ = pfDevice;
    bool transparent_ = false;
    TTransparentMode transparent_mode_ = tmAuto;
    TColor transparent_color_ = clDefault;
    std::vector<BYTE> bits_;
    TCanvas canvas_;
    std::unique_ptr<HBITMAP__> handle_;
};

namespace vcl {
// The canvas a device context belongs to; null for a null context. For the layers that draw through
// a context (GDI+, printing).
TCanvas* canvas_of(HDC dc);
} // namespace vcl

// The sizes of a bitmap's DIB blocks: the header (with its colour table, none for 24 and 32 bits) and
// the pixels; both 0 for a null or empty handle.
void GetDIBSizes(HBITMAP bitmap, DWORD& info_header_size, DWORD& image_size);
// Copies the header and the bottom-up pixels into blocks of those sizes; false for a null handle.
bool GetDIB(HBITMAP bitmap, HPALETTE palette, void* bitmap_info, void* bits);

// The VCL unit names these classes live under.
namespace Graphics {
using ::TBitmap;
using ::TBrush;
using ::TCanvas;
using ::TFont;
using ::TGraphic;
using ::TPen;
} // namespace Graphics
