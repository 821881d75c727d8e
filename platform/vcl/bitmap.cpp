/*
 * Keeps a TBitmap's pixels as bottom-up rows of 3 or 4 bytes (B, G, R and, for 4, a spare byte) in
 * bits_, padded to a DIB stride. surface() presents them top row first. reallocate builds a new
 * buffer, keeps the overlapping pixels and fills the rest with the canvas brush colour. SetSize,
 * SetPixelFormat, Assign and LoadFromStream all go through it and then reattach the canvas to the
 * new surface. The rest reads and writes BMP streams and gives the raw DIB to handle-based
 * callers.
 */
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/vcl/classes.h"
#include "platform/vcl/device_context.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/pixels.h"
#include "platform/win32/dib.h"

namespace {

// Pictures above this many bytes are refused rather than allocated.
constexpr std::int64_t max_image_bytes = std::int64_t(1) << 30;

// Rows are reached through row(y), so either surface's row order works. Equal pixel sizes copy
// whole rows. Otherwise only B, G and R are copied, and a 4-byte target gets a zero fourth byte.
void copy_pixels(const vcl::surface& from, const vcl::surface& to, int width, int height) {
    for (int y = 0; y < height; ++y) {
        const BYTE* s = from.row(y);
        BYTE* d = to.row(y);
        if (from.bytes_per_pixel == to.bytes_per_pixel) {
            std::memcpy(d, s, std::size_t(width) * std::size_t(to.bytes_per_pixel));
            continue;
        }
        for (int x = 0; x < width; ++x, s += from.bytes_per_pixel, d += to.bytes_per_pixel) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            if (to.bytes_per_pixel == 4) d[3] = 0;
        }
    }
}

} // namespace

// The handle object points back to this bitmap; bitmap_of uses that to get the TBitmap from an
// HBITMAP.
TBitmap::TBitmap() : handle_(std::make_unique<HBITMAP__>(this)) {}

TBitmap::~TBitmap() = default;

// Row 0 is the top. The surface starts at the last stored row and steps back by the stride. For
// example, with height 3 and stride 12, row 0 is at offset 24 and row 2 at offset 0.
vcl::surface TBitmap::surface() {
    if (width_ <= 0 || height_ <= 0) return {};
    return {bits_.data() + std::ptrdiff_t(height_ - 1) * stride_, -std::ptrdiff_t(stride_), width_, height_,
            bytes_per_pixel()};
}

// Negative sizes are taken as 0.
void TBitmap::reallocate(int width, int height, int bpp) {
    width = std::max(0, width);
    height = std::max(0, height);
    // The checks use 64-bit values, so a huge width times a huge height cannot wrap before it is
    // compared with the limit.
    const std::int64_t stride = tvx::win32::dib_stride(width, bpp * 8);
    // A row alone can be too large for a picture of no height.
    if (stride > max_image_bytes || stride * height > max_image_bytes)
        throw EOutOfResources("Not enough storage is available to process this command");
    std::vector<BYTE> bits(std::size_t(stride) * std::size_t(height));
    // max(0, height - 1) keeps the start at the buffer's beginning when there are no rows.
    vcl::surface fresh{bits.data() + std::ptrdiff_t(std::max(0, height - 1)) * stride,
                       -std::ptrdiff_t(stride), width, height, bpp};
    if (!fresh.empty()) {
        COLORREF rgb = COLORREF(ColorToRGB(canvas_.Brush()->Color()));
        for (int y = 0; y < height; ++y) {
            BYTE* p = fresh.row(y);
            for (int x = 0; x < width; ++x, p += bpp)
                vcl::put_pixel(p, rgb);
        }
        // The old pixels are read before bits_ is replaced. Only the overlap is copied: growing a
        // 10 x 10 bitmap to 20 x 5 keeps its top 10 x 5.
        vcl::surface old = surface();
        if (!old.empty()) copy_pixels(old, fresh, std::min(width, width_), std::min(height, height_));
    }
    // The bitmap's state changes only here, so a throw above leaves it as it was.
    bits_ = std::move(bits);
    width_ = width;
    height_ = height;
    stride_ = int(stride);
}

void TBitmap::SetSize(int width, int height) {
    // An unchanged size returns early and does not reattach the canvas.
    if (width == width_ && height == height_) return;
    reallocate(width, height, bytes_per_pixel());
    canvas_.AttachSurface(surface());
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format != pfDevice && format != pf24bit && format != pf32bit)
        throw EInvalidGraphicOperation("Unsupported pixel format");
    if (format == format_) return;
    // pfDevice and pf32bit both use 4 bytes, so switching between them reallocates nothing.
    int bpp = format == pf24bit ? 3 : 4;
    if (bpp != bytes_per_pixel()) reallocate(width_, height_, bpp);
    format_ = format;
    canvas_.AttachSurface(surface());
}

void TBitmap::SetHandleType(TBitmapHandleType type) {
    if (type == HandleType()) return;
    // bmDDB maps to pfDevice; any other handle type maps to pf32bit.
    SetPixelFormat(type == bmDDB ? pfDevice : pf32bit);
}

void* TBitmap::ScanLine(int row) {
    if (row < 0 || row >= height_) throw EInvalidGraphicOperation("Scan line index out of range");
    // Asking for a row turns pfDevice into pf32bit; the layout stays the same because both use 4
    // bytes.
    if (format_ == pfDevice) format_ = pf32bit;
    return bits_.data() + std::ptrdiff_t(height_ - 1 - row) * stride_;
}

TColor TBitmap::TransparentColor() const {
    if (transparent_mode_ == tmFixed) return transparent_color_;
    if (width_ <= 0 || height_ <= 0) return clDefault;
    // The first stored pixel is the bottom-left one. Its B, G, R bytes are rearranged into a
    // TColor with red in the low byte.
    const BYTE* p = bits_.data(); // the bottom row comes first in memory
    return TColor(p[2] | p[1] << 8 | p[0] << 16);
}

void TBitmap::SetTransparentColor(TColor color) {
    transparent_color_ = color;
    transparent_mode_ = tmFixed;
}

HBITMAP TBitmap::Handle() {
    // An empty bitmap gives a null handle.
    return width_ > 0 && height_ > 0 ? handle_.get() : nullptr;
}

BITMAPINFOHEADER TBitmap::InfoHeader() const {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width_;
    h.biHeight = height_;
    h.biPlanes = 1;
    h.biBitCount = WORD(bytes_per_pixel() * 8);
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(tvx::win32::dib_image_size(h));
    return h;
}

void TBitmap::Assign(TGraphic* source) {
    // Assigning a bitmap to itself is skipped, because reallocate would otherwise replace the
    // pixels it is copying from.
    if (source == this) return;
    vcl::surface src = source ? source->Pixels() : vcl::surface{};
    if (src.empty()) {
        SetSize(0, 0);
        return;
    }
    // The format follows the source's pixel size, except that a TBitmap source passes on its own
    // format and its transparency settings.
    TPixelFormat format = src.bytes_per_pixel == 3 ? pf24bit : pf32bit;
    if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
        format = bitmap->format_;
        transparent_ = bitmap->transparent_;
        transparent_mode_ = bitmap->transparent_mode_;
        transparent_color_ = bitmap->transparent_color_;
    }
    // Zeroing the size makes surface() empty, so reallocate keeps nothing; the source's pixels are
    // then copied over the brush fill.
    width_ = height_ = 0;
    format_ = format;
    reallocate(src.width, src.height, src.bytes_per_pixel);
    copy_pixels(src, surface(), src.width, src.height);
    canvas_.AttachSurface(surface());
}

// Windows BMP files: file header, info header, bottom-up rows (or top-down for a negative height).
// Saved as uncompressed 24 or 32 bits; read from uncompressed 1 to 32 bits (palettes and bit
// fields converted) and left positioned just past the file's bfSize, so pictures can follow one
// another in a stream.
void TBitmap::SaveToStream(TStream& stream) {
    BITMAPINFOHEADER h = InfoHeader();
    BITMAPFILEHEADER f{};
    // 0x4D42 is the BMP signature "BM" read as a little-endian word.
    f.bfType = 0x4D42;
    f.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    f.bfSize = f.bfOffBits + h.biSizeImage;
    stream.WriteBuffer(&f, sizeof f);
    stream.WriteBuffer(&h, sizeof h);
    // The buffer is written exactly as held: bottom-up padded rows, which match the positive
    // biHeight.
    if (!bits_.empty()) stream.WriteBuffer(bits_.data(), int(bits_.size()));
}

namespace {

[[noreturn]] void bad_bitmap() {
    throw EInvalidGraphic("Bitmap image is not valid");
}

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct channel {
    DWORD mask = 0;
    int shift = 0;
    DWORD max = 0;
    // shift counts the zero bits below the mask, and max is the mask moved down by them. For
    // example, 0x03E0 gives shift 5 and max 31.
    explicit channel(DWORD m) : mask(m) {
        if (!m) return;
        while (!(m & 1))
            m >>= 1, ++shift;
        max = m;
    }
    BYTE operator()(DWORD pixel) const {
        // This scales to 0..255 with rounding. With max 31, a value of 16 gives (16 * 255 + 15) /
        // 31 = 132, and 31 gives 255.
        return max ? BYTE((((pixel & mask) >> shift) * 255 + max / 2) / max) : 0;
    }
};

} // namespace

void TBitmap::LoadFromStream(TStream& stream) {
    const std::int64_t start = stream.Position();
    BITMAPFILEHEADER f{};
    BITMAPINFOHEADER h{};
    if (stream.Read(&f, sizeof f) != int(sizeof f) || f.bfType != 0x4D42) bad_bitmap();
    // biSize is bounded, so the palette offset computed from it stays close to the header.
    if (stream.Read(&h, sizeof h) != int(sizeof h) || h.biSize < sizeof h || h.biSize > 4096) bad_bitmap();
    const int bits = h.biBitCount;
    const bool fields = h.biCompression == BI_BITFIELDS && (bits == 16 || bits == 32);
    if ((h.biCompression != BI_RGB && !fields) ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        bad_bitmap();
    // The width must be positive. The height may be negative for top-down rows, but it may not be
    // zero.
    if (h.biWidth <= 0 || h.biWidth > 65535 || h.biHeight == 0 || h.biHeight < -65535 || h.biHeight > 65535)
        bad_bitmap();
    const int width = h.biWidth, height = std::abs(h.biHeight);
    const std::int64_t src_stride = tvx::win32::dib_stride(width, bits);
    // The size is checked before any allocation; for example, 65535 x 65535 at 32 bits is refused.
    if (src_stride * height > max_image_bytes) bad_bitmap();

    // Bit-field masks follow a 40-byte header, or sit inside a longer one; a palette follows both.
    DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
    // Without bit fields, 16-bit pixels are read as 5-5-5 and 32-bit pixels as 8-8-8.
    if (bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (fields && stream.Read(masks, sizeof masks) != int(sizeof masks)) bad_bitmap();
    std::vector<RGBQUAD> palette;
    if (bits <= 8) {
        // A biClrUsed of 0 means a full palette of 2^bits entries. The palette always holds 256
        // entries, so any index stays in range. For example, a 4-bit picture listing 3 colours
        // gives black for index 7.
        DWORD count = h.biClrUsed ? h.biClrUsed : 1u << bits;
        if (count > 256) bad_bitmap();
        palette.resize(256);
        // The palette follows the header at start + 14 + biSize, whatever the header's size.
        stream.SetPosition(start + std::int64_t(sizeof f) + h.biSize);
        if (stream.Read(palette.data(), int(count * sizeof(RGBQUAD))) != int(count * sizeof(RGBQUAD)))
            bad_bitmap();
    }

    // A header may claim any size: the pixels must be in the stream before room is made for them.
    const std::int64_t pixels_at = start + std::int64_t(f.bfOffBits);
    // The stream must hold the pixel bytes before the row buffer is made, so a header claiming a
    // huge picture fails without allocating.
    if (src_stride * height > stream.Size() - pixels_at) bad_bitmap();
    std::vector<BYTE> rows(std::size_t(src_stride) * std::size_t(height));
    if (stream.Seek(pixels_at, soBeginning) != pixels_at ||
        stream.Read(rows.data(), int(rows.size())) != int(rows.size()))
        bad_bitmap();
    const std::int64_t data_end = std::int64_t(f.bfOffBits) + std::int64_t(rows.size());
    // The stream is left at the larger of bfSize and the end of the pixels, both measured from
    // where the picture began.
    stream.SetPosition(start + (std::int64_t(f.bfSize) >= data_end ? std::int64_t(f.bfSize) : data_end));

    const int bpp = bits == 32 ? 4 : 3;
    // The old pixels are dropped, and reallocate's brush fill is overwritten row by row below.
    width_ = height_ = 0;
    format_ = bpp == 3 ? pf24bit : pf32bit;
    reallocate(width, height, bpp);
    const channel red(masks[0]), green(masks[1]), blue(masks[2]);
    // Only the standard 8-8-8 masks allow whole rows to be copied; any other masks go through the
    // channel scaling.
    const bool plain32 = bits == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
    for (int y = 0; y < height; ++y) {
        // File row y counts from the bottom unless the height is negative.
        const BYTE* s =
            rows.data() + std::size_t(src_stride) * std::size_t(h.biHeight > 0 ? height - 1 - y : y);
        // ScanLine counts from the top, so together with the file row chosen above the picture
        // keeps its orientation.
        auto* d = static_cast<BYTE*>(ScanLine(y));
        if (bits == 24 || plain32) {
            std::memcpy(d, s, std::size_t(width) * std::size_t(bpp));
            continue;
        }
        for (int x = 0; x < width; ++x, d += bpp) {
            if (bits <= 8) {
                // The pixels are packed from the high bits of each byte. With 4 bits, x = 2 is the
                // high nibble of byte 1 (shift 4) and x = 3 its low nibble (shift 0). With 1 bit,
                // x = 0 is bit 7.
                int index = (s[x * bits / 8] >> (8 - bits - (x * bits % 8))) & ((1 << bits) - 1);
                const RGBQUAD& c = palette[std::size_t(index)];
                d[0] = c.rgbBlue, d[1] = c.rgbGreen, d[2] = c.rgbRed;
                continue;
            }
            // Pixels are assembled little-endian before the masks are applied.
            DWORD px =
                bits == 16
                    ? DWORD(s[2 * x] | s[2 * x + 1] << 8)
                    : DWORD(s[4 * x] | s[4 * x + 1] << 8 | s[4 * x + 2] << 16 | DWORD(s[4 * x + 3]) << 24);
            d[0] = blue(px), d[1] = green(px), d[2] = red(px);
            if (bpp == 4) d[3] = 0;
        }
    }
    canvas_.AttachSurface(surface());
}

void TGraphic::LoadFromFile(const std::string& file_name) {
    // fmShareDenyWrite lets other readers share the file while it is loaded.
    TFileStream file(file_name, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TGraphic::SaveToFile(const std::string& file_name) {
    TFileStream file(file_name, fmCreate);
    SaveToStream(file);
}

namespace {

TBitmap* bitmap_of(HBITMAP handle) {
    return handle ? handle->bitmap : nullptr;
}

} // namespace

void GetDIBSizes(HBITMAP handle, DWORD& info_header_size, DWORD& image_size) {
    TBitmap* b = bitmap_of(handle);
    // A null handle gives zero for both sizes.
    info_header_size = b ? DWORD(sizeof(BITMAPINFOHEADER)) : 0;
    image_size = b ? b->InfoHeader().biSizeImage : 0;
}

bool GetDIB(HBITMAP handle, HPALETTE, void* bitmap_info, void* bits) {
    TBitmap* b = bitmap_of(handle);
    if (!b || !bitmap_info || !bits) return false;
    BITMAPINFOHEADER h = b->InfoHeader();
    std::memcpy(bitmap_info, &h, sizeof h);
    // Row Height() - 1 is stored first, so copying biSizeImage bytes from it gives every row
    // bottom-up, as the header describes. ScanLine throws for a bitmap with no rows.
    std::memcpy(bits, b->ScanLine(b->Height() - 1), h.biSizeImage);
    return true;
}
