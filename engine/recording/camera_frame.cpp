#include "engine/recording/camera_frame.h"

#include <algorithm>
#include <cstring>

namespace tvx::recording {
namespace {

constexpr DWORD yuy2_code = MAKEFOURCC('Y', 'U', 'Y', '2');
constexpr DWORD yv12_code = MAKEFOURCC('Y', 'V', '1', '2');
// Rows of the strip below the band's line height times two (boxes, then the place under them):
// the outline and the glyphs' descent.
constexpr int strip_margin = 16;

// The studio-range YCbCr of a band pixel (B, G, R bytes), inverse to the camera frame's conversion.
int luma_of(const BYTE* p) {
    return ((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) >> 8) + 16;
}
int cb_of(const BYTE* p) {
    return ((-38 * p[2] - 74 * p[1] + 112 * p[0] + 128) >> 8) + 128;
}
int cr_of(const BYTE* p) {
    return ((112 * p[2] - 94 * p[1] - 18 * p[0] + 128) >> 8) + 128;
}

constexpr BYTE key_b = BYTE(camera_frame::key_color >> 16), key_g = BYTE(camera_frame::key_color >> 8),
               key_r = BYTE(camera_frame::key_color);

bool drawn(const BYTE* p) {
    return p[0] != key_b || p[1] != key_g || p[2] != key_r;
}

} // namespace

std::optional<BITMAPINFOHEADER> camera_ycbcr_format(CVIDEO* camera, LONG max_side) {
    if (!camera) return std::nullopt;
    const BITMAPINFOHEADER* current = camera->GetFrameHeader();
    if (!current) return std::nullopt;
    BITMAPINFOHEADER h = *current;
    const bool yuy2 = h.biCompression == yuy2_code && h.biBitCount == 16;
    const bool yv12 = h.biCompression == yv12_code && h.biBitCount == 12;
    if ((!yuy2 && !yv12) || h.biWidth < 2 || h.biHeight < 2 || h.biWidth > max_side ||
        h.biHeight > max_side || h.biWidth % 2 != 0 || h.biHeight % 2 != 0)
        return std::nullopt;
    h.biSizeImage = DWORD(h.biWidth) * DWORD(h.biHeight) * h.biBitCount / 8;
    return h;
}

int camera_frame::fit(const BITMAPINFOHEADER& format, int font_size) {
    header = format;
    pixels.assign(format.biSizeImage, 0);
    filled = false;
    band.SetPixelFormat(pf24bit);
    band.SetSize(format.biWidth, 1);
    canvas_lock lock(band.Canvas());
    const int line_height = select_band_tools(band.Canvas(), font_size);
    const int rows = std::min(int(format.biHeight), (2 * line_height + strip_margin + 1) / 2 * 2);
    band.SetSize(format.biWidth, rows);
    select_band_tools(band.Canvas(), font_size);
    return line_height;
}

int camera_frame::luma_row_bytes() const {
    return int(header.biWidth) * (header.biCompression == yuy2_code ? 2 : 1);
}

bool camera_frame::grab(CVIDEO* camera) {
    const BITMAPINFOHEADER* now = camera && !pixels.empty() ? camera->GetFrameHeader() : nullptr;
    if (!now || now->biWidth != header.biWidth || now->biHeight != header.biHeight ||
        now->biCompression != header.biCompression)
        return false;
    long size = long(pixels.size());
    if (camera->capture_image(pixels.data(), &size) != long(pixels.size())) return false;
    filled = true;
    return true;
}

void camera_frame::double_fields(bool deinterlace) {
    if (deinterlace || header.biHeight < 3 || pixels.empty()) return;
    const std::size_t bytes = std::size_t(luma_row_bytes());
    const int pairs = int(header.biHeight - 1) / 2;
    // In YV12 a pair of rows shares its chroma row: the luma rows are all there is to copy.
    for (int k = 0; k < pairs; ++k)
        std::memcpy(pixels.data() + std::size_t(2 * k + 1) * bytes,
                    pixels.data() + std::size_t(2 * k) * bytes, bytes);
}

void camera_frame::stamp_band(overlay_t* overlay, int line_height, int current_speed) {
    const int rows = band.Height(), width = band.Width();
    if (rows == 0 || pixels.empty()) return;
    {
        canvas_lock lock(band.Canvas());
        auto* first = static_cast<BYTE*>(band.ScanLine(0));
        for (int x = 0; x < width; ++x) {
            first[3 * x] = key_b;
            first[3 * x + 1] = key_g;
            first[3 * x + 2] = key_r;
        }
        for (int y = 1; y < rows; ++y)
            std::memcpy(band.ScanLine(y), first, std::size_t(width) * 3);
        band.Canvas()->Pen()->SetColor(overlay_outline_color);
        draw_overlay_band(band.Canvas(), overlay, line_height, true, current_speed);
    }
    if (header.biCompression == yuy2_code) {
        for (int y = 0; y < rows; ++y) {
            const auto* row = static_cast<const BYTE*>(band.ScanLine(y));
            for (int pair = 0; pair < width / 2; ++pair)
                if (drawn(row + 6 * pair) || drawn(row + 6 * pair + 3))
                    write_yuy2_pair(y, pair, row + 6 * pair);
        }
        return;
    }
    for (int y = 0; y + 1 < rows; y += 2) {
        const auto* top = static_cast<const BYTE*>(band.ScanLine(y));
        const auto* bottom = static_cast<const BYTE*>(band.ScanLine(y + 1));
        for (int c = 0; c < width / 2; ++c) {
            const BYTE* t = top + 6 * c;
            const BYTE* b = bottom + 6 * c;
            if (drawn(t) || drawn(t + 3) || drawn(b) || drawn(b + 3)) write_yv12_cell(y / 2, c, t, b);
        }
    }
}

void camera_frame::write_yuy2_pair(int row, int pair, const BYTE* bgr) {
    BYTE* p = pixels.data() + std::size_t(row) * std::size_t(header.biWidth) * 2 + std::size_t(pair) * 4;
    const BYTE* left = bgr;
    const BYTE* right = bgr + 3;
    const bool l = drawn(left), r = drawn(right);
    if (l) p[0] = BYTE(luma_of(left));
    if (r) p[2] = BYTE(luma_of(right));
    p[1] = BYTE(((l ? cb_of(left) : p[1]) + (r ? cb_of(right) : p[1]) + 1) >> 1);
    p[3] = BYTE(((l ? cr_of(left) : p[3]) + (r ? cr_of(right) : p[3]) + 1) >> 1);
}

void camera_frame::write_yv12_cell(int row_pair, int column, const BYTE* top, const BYTE* bottom) {
    const std::size_t w = std::size_t(header.biWidth), h = std::size_t(header.biHeight);
    BYTE* luma_top = pixels.data() + std::size_t(2 * row_pair) * w + std::size_t(2 * column);
    BYTE* luma_bottom = luma_top + w;
    BYTE* v = pixels.data() + w * h + std::size_t(row_pair) * (w / 2) + std::size_t(column);
    BYTE* u = v + (w / 2) * (h / 2);
    const BYTE* cell[4] = {top, top + 3, bottom, bottom + 3};
    BYTE* luma[4] = {luma_top, luma_top + 1, luma_bottom, luma_bottom + 1};
    int cb = 0, cr = 0;
    for (int i = 0; i < 4; ++i) {
        const bool d = drawn(cell[i]);
        if (d) *luma[i] = BYTE(luma_of(cell[i]));
        cb += d ? cb_of(cell[i]) : *u;
        cr += d ? cr_of(cell[i]) : *v;
    }
    *u = BYTE((cb + 2) >> 2);
    *v = BYTE((cr + 2) >> 2);
}

} // namespace tvx::recording
