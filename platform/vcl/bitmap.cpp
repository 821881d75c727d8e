#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/vcl/classes.h"
#include "platform/vcl/device_context.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/pixels.h"

namespace {

int stride_for(int width, int bytes_per_pixel) {
    return (width * bytes_per_pixel + 3) & ~3;
}

// Pictures above this many bytes are refused rather than allocated.
constexpr std::int64_t max_image_bytes = std::int64_t(1) << 30;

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

TBitmap::TBitmap() : handle_(std::make_unique<HBITMAP__>(this)) {}

TBitmap::~TBitmap() = default;

vcl::surface TBitmap::surface() {
    if (width_ <= 0 || height_ <= 0) return {};
    return {bits_.data() + std::ptrdiff_t(height_ - 1) * stride_, -std::ptrdiff_t(stride_), width_, height_,
            bytes_per_pixel()};
}

void TBitmap::reallocate(int width, int height, int bpp) {
    width = std::max(0, width);
    height = std::max(0, height);
    int stride = stride_for(width, bpp);
    if (std::int64_t(stride) * height > max_image_bytes)
        throw EOutOfResources("Not enough storage is available to process this command");
    std::vector<BYTE> bits(std::size_t(stride) * std::size_t(height));
    vcl::surface fresh{bits.data() + std::ptrdiff_t(std::max(0, height - 1)) * stride,
                       -std::ptrdiff_t(stride), width, height, bpp};
    if (!fresh.empty()) {
        COLORREF rgb = COLORREF(ColorToRGB(canvas_.Brush()->Color()));
        for (int y = 0; y < height; ++y) {
            BYTE* p = fresh.row(y);
            for (int x = 0; x < width; ++x, p += bpp)
                vcl::put_pixel(p, rgb);
        }
        vcl::surface old = surface();
        if (!old.empty()) copy_pixels(old, fresh, std::min(width, width_), std::min(height, height_));
    }
    bits_ = std::move(bits);
    width_ = width;
    height_ = height;
    stride_ = stride;
}

void TBitmap::SetSize(int width, int height) {
    if (width == width_ && height == height_) return;
    reallocate(width, height, bytes_per_pixel());
    canvas_.AttachSurface(surface());
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format != pfDevice && format != pf24bit && format != pf32bit)
        throw EInvalidGraphicOperation("Unsupported pixel format");
    if (format == format_) return;
    int bpp = format == pf24bit ? 3 : 4;
    if (bpp != bytes_per_pixel()) reallocate(width_, height_, bpp);
    format_ = format;
    canvas_.AttachSurface(surface());
}

void TBitmap::SetHandleType(TBitmapHandleType type) {
    if (type == HandleType()) return;
    SetPixelFormat(type == bmDDB ? pfDevice : pf32bit);
}

void* TBitmap::ScanLine(int row) {
    if (row < 0 || row >= height_) throw EInvalidGraphicOperation("Scan line index out of range");
    if (format_ == pfDevice) format_ = pf32bit;
    return bits_.data() + std::ptrdiff_t(height_ - 1 - row) * stride_;
}

HBITMAP TBitmap::Handle() {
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
    h.biSizeImage = DWORD(stride_) * DWORD(height_);
    return h;
}

void TBitmap::Assign(TGraphic* source) {
    if (source == this) return;
    vcl::surface src = source ? source->Pixels() : vcl::surface{};
    if (src.empty()) {
        SetSize(0, 0);
        return;
    }
    TPixelFormat format = src.bytes_per_pixel == 3 ? pf24bit : pf32bit;
    if (auto* bitmap = dynamic_cast<TBitmap*>(source)) format = bitmap->format_;
    width_ = height_ = 0;
    format_ = format;
    reallocate(src.width, src.height, src.bytes_per_pixel);
    copy_pixels(src, surface(), src.width, src.height);
    canvas_.AttachSurface(surface());
}

// Windows BMP files: file header, 40-byte info header, bottom-up rows (or top-down for a negative
// height); only uncompressed 24- and 32-bit pictures are read.
void TBitmap::SaveToStream(TStream& stream) {
    BITMAPINFOHEADER h = InfoHeader();
    BITMAPFILEHEADER f{};
    f.bfType = 0x4D42;
    f.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    f.bfSize = f.bfOffBits + h.biSizeImage;
    stream.WriteBuffer(&f, sizeof f);
    stream.WriteBuffer(&h, sizeof h);
    if (!bits_.empty()) stream.WriteBuffer(bits_.data(), int(bits_.size()));
}

void TBitmap::LoadFromStream(TStream& stream) {
    std::int64_t start = stream.Position();
    BITMAPFILEHEADER f{};
    BITMAPINFOHEADER h{};
    if (stream.Read(&f, sizeof f) != int(sizeof f) || f.bfType != 0x4D42 ||
        stream.Read(&h, sizeof h) != int(sizeof h) || h.biSize < sizeof h || h.biCompression != BI_RGB ||
        (h.biBitCount != 24 && h.biBitCount != 32) || h.biWidth < 0 || h.biWidth > 65535 || h.biHeight == 0 ||
        h.biHeight < -65535 || h.biHeight > 65535)
        throw EInvalidGraphic("Bitmap image is not valid");
    int width = h.biWidth, height = std::abs(h.biHeight), bpp = h.biBitCount / 8;
    int stride = stride_for(width, bpp);
    if (std::int64_t(stride) * height > max_image_bytes) throw EInvalidGraphic("Bitmap image is not valid");
    std::vector<BYTE> rows(std::size_t(stride) * std::size_t(height));
    stream.SetPosition(start + f.bfOffBits);
    if (stream.Read(rows.data(), int(rows.size())) != int(rows.size()))
        throw EInvalidGraphic("Bitmap image is not valid");
    width_ = height_ = 0;
    format_ = bpp == 3 ? pf24bit : pf32bit;
    reallocate(width, height, bpp);
    if (h.biHeight > 0) {
        bits_ = std::move(rows);
    } else {
        for (int y = 0; y < height; ++y)
            std::memcpy(ScanLine(y), rows.data() + std::size_t(y) * std::size_t(stride), std::size_t(stride));
    }
    canvas_.AttachSurface(surface());
}

void TGraphic::LoadFromFile(const std::string& file_name) {
    TFileStream file(file_name, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TGraphic::SaveToFile(const std::string& file_name) {
    TFileStream file(file_name, fmCreate);
    SaveToStream(file);
}
