/*
 * Converts between the band's RGB strip and the camera's YCbCr frame. fit sizes the buffer and the
 * strip, grab copies a camera frame in, double_fields and stamp_band edit it in place, and
 * to_bitmap turns it into RGB. stamp_band serialises the band's inputs and redraws the
 * key-coloured strip only when they differ from the last drawing. collect_cells then records, for
 * each shared chroma sample, the offsets and YCbCr of the drawn pixels, and write_cells replays
 * that list onto every frame. fit must come first: grab and stamp_band do nothing on an empty
 * buffer.
 */
#include "engine/recording/camera_frame.h"

#include <algorithm>
#include <cstring>

namespace tvx::recording {
namespace {

// FourCC codes compared with biCompression; camera_ycbcr_format admits only these two, so code
// below that tests for YUY2 treats every other frame as YV12.
constexpr DWORD yuy2_code = MAKEFOURCC('Y', 'U', 'Y', '2');
constexpr DWORD yv12_code = MAKEFOURCC('Y', 'V', '1', '2');
// Rows of the strip below the band's line height times two (boxes, then the place under them):
// the outline and the glyphs' descent.
constexpr int strip_margin = 16;

// The studio-range YCbCr of a band pixel (B, G, R bytes), inverse to the camera frame's conversion.
int luma_of(const BYTE* p) {
    // Fixed point: the coefficients are scaled by 256 and the +128 rounds before the shift.
    // Traced: white (255, 255, 255) gives (220 * 255 + 128) >> 8 = 219, plus 16 is 235; black
    // gives 16.
    return ((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) >> 8) + 16;
}
int cb_of(const BYTE* p) {
    // The coefficients of each chroma row sum to zero, so any grey pixel gives exactly 128.
    return ((-38 * p[2] - 74 * p[1] + 112 * p[0] + 128) >> 8) + 128;
}
int cr_of(const BYTE* p) {
    return ((112 * p[2] - 94 * p[1] - 18 * p[0] + 128) >> 8) + 128;
}

// The RGB of a studio-range YCbCr pixel, as B, G, R bytes: the conversion the band's inverse undoes.
void put_rgb(BYTE* out, int y, int cb, int cr) {
    // c is the luma, less its 16 offset, scaled by 256; the clamps keep out-of-range YCbCr from
    // wrapping. Traced: y 235 with cb and cr 128 gives c = 65262, and (65262 + 128) >> 8 = 255 in
    // all three bytes, so white round-trips.
    const int c = 298 * (y - 16), d = cb - 128, e = cr - 128;
    out[0] = BYTE(std::clamp((c + 516 * d + 128) >> 8, 0, 255));
    out[1] = BYTE(std::clamp((c - 100 * d - 208 * e + 128) >> 8, 0, 255));
    out[2] = BYTE(std::clamp((c + 409 * e + 128) >> 8, 0, 255));
}

// The key colour's bytes in the order a 24-bit scan line holds them, with key_r taken from
// TColor's lowest byte.
constexpr BYTE key_b = BYTE(camera_frame::key_color >> 16), key_g = BYTE(camera_frame::key_color >> 8),
               key_r = BYTE(camera_frame::key_color);

// Any byte off the key counts as band. Band text is not smoothed, so no pixel blends key and band
// colours and this test needs no tolerance.
bool drawn(const BYTE* p) {
    return p[0] != key_b || p[1] != key_g || p[2] != key_r;
}

// Everything the band's pixels are drawn from, as bytes: the frame time to the second, the texts, the
// current speed, the line height and the two colours.
void band_inputs(const overlay_t& o, int line_height, int current_speed, std::string& out) {
    out.clear();
    auto add = [&](const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); };
    // Milliseconds are left out, so the clock alone changes the inputs, and forces a redraw, at
    // most once a second.
    const SYSTEMTIME& t = o.frame_time;
    const WORD when[] = {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
    add(when, sizeof when);
    // The colours are read from their atomics here, so a colour change also differs from drawn_for
    // and forces a redraw.
    const std::int32_t numbers[] = {line_height, current_speed, std::int32_t(overlay_outline_color.load()),
                                    std::int32_t(overlay_text_color.load())};
    add(numbers, sizeof numbers);
    auto text = [&](const char* chars, std::size_t capacity, std::int32_t length) {
        // Clamped to 0 to capacity - 1, so a negative or oversized length cannot read past the
        // array. The count goes ahead of the bytes, so two texts that split the same characters
        // differently never serialise alike.
        const std::int32_t n = std::clamp(length, 0, std::int32_t(capacity) - 1);
        add(&n, sizeof n);
        add(chars, std::size_t(n));
    };
    text(o.dirmode_text, sizeof o.dirmode_text, o.dirmode_length);
    text(o.limit_text, sizeof o.limit_text, o.limit_length);
    text(o.speed1_text, sizeof o.speed1_text, o.speed1_length);
    text(o.speed2_text, sizeof o.speed2_text, o.speed2_length);
    text(o.location_text, sizeof o.location_text, o.location_length);
}

} // namespace

std::optional<BITMAPINFOHEADER> camera_ycbcr_format(CVIDEO* camera, LONG max_side) {
    if (!camera) return std::nullopt;
    const BITMAPINFOHEADER* current = camera->GetFrameHeader();
    if (!current) return std::nullopt;
    BITMAPINFOHEADER h = *current;
    const bool yuy2 = h.biCompression == yuy2_code && h.biBitCount == 16;
    const bool yv12 = h.biCompression == yv12_code && h.biBitCount == 12;
    // Sides must be even because YUY2 shares chroma between two pixels of a row and YV12 between a
    // 2 x 2 block. The test against 2 also rejects negative, top-down heights.
    if ((!yuy2 && !yv12) || h.biWidth < 2 || h.biHeight < 2 || h.biWidth > max_side ||
        h.biHeight > max_side || h.biWidth % 2 != 0 || h.biHeight % 2 != 0)
        return std::nullopt;
    // Recomputed rather than taken from the camera. 640 x 480 gives 614400 bytes in YUY2 and
    // 460800 in YV12: 307200 of luma plus two 76800-byte chroma planes.
    h.biSizeImage = DWORD(h.biWidth) * DWORD(h.biHeight) * h.biBitCount / 8;
    return h;
}

int camera_frame::fit(const BITMAPINFOHEADER& format, int font_size) {
    header = format;
    // The zeroed buffer and the cleared drawn_for make the next stamp_band redraw the strip and
    // rebuild the cells for the new size.
    pixels.assign(format.biSizeImage, 0);
    filled = false;
    drawn_for.clear();
    cells.clear();
    // The strip first gets a single row so that its canvas can select the font and report the line
    // height that decides the strip's final height.
    band.SetPixelFormat(pf24bit);
    band.SetSize(format.biWidth, 1);
    canvas_lock lock(band.Canvas());
    const int line_height = select_band_tools(band.Canvas(), font_size);
    // Twice the line height plus the margin, rounded up to even so that YV12 row pairs cover every
    // strip row, and never taller than the frame. A line height of 20 gives 57 / 2 * 2 = 56 rows;
    // 21 gives 58.
    const int rows = std::min(int(format.biHeight), (2 * line_height + strip_margin + 1) / 2 * 2);
    band.SetSize(format.biWidth, rows);
    // Selected again on the resized strip, whose canvas draw_strip then draws on.
    select_band_tools(band.Canvas(), font_size);
    return line_height;
}

int camera_frame::luma_row_bytes() const {
    // YUY2 interleaves chroma with luma at two bytes per pixel; YV12's luma plane has one byte per
    // pixel.
    return int(header.biWidth) * (header.biCompression == yuy2_code ? 2 : 1);
}

bool camera_frame::grab(CVIDEO* camera) {
    // Nothing is read before fit (empty buffer), or when the camera has switched size or format
    // since then.
    const BITMAPINFOHEADER* now = camera && !pixels.empty() ? camera->GetFrameHeader() : nullptr;
    if (!now || now->biWidth != header.biWidth || now->biHeight != header.biHeight ||
        now->biCompression != header.biCompression)
        return false;
    long size = long(pixels.size());
    // capture_image must report exactly the buffer's size; a short or failed copy leaves filled as
    // it was.
    if (camera->capture_image(pixels.data(), &size) != long(pixels.size())) return false;
    filled = true;
    return true;
}

void camera_frame::to_bitmap(TBitmap* out) const {
    const int w = int(header.biWidth), h = int(header.biHeight);
    out->SetPixelFormat(pf24bit);
    out->SetSize(w, h);
    // Before fit the bitmap is only sized, not painted.
    if (pixels.empty()) return;
    const bool yuy2 = header.biCompression == yuy2_code;
    // The size of one YV12 chroma plane. V follows the luma directly and U follows V at this
    // distance.
    const std::size_t quarter = std::size_t(w / 2) * std::size_t(h / 2);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<BYTE*>(out->ScanLine(y));
        for (int x = 0; x < w; ++x) {
            int luma, cb, cr;
            if (yuy2) {
                // Each 4-byte YUY2 group holds Y0, U, Y1, V for two pixels; x % 2 picks byte 0 or
                // byte 2 for the luma.
                const BYTE* pair =
                    pixels.data() + std::size_t(y) * std::size_t(w) * 2 + std::size_t(x / 2) * 4;
                luma = pair[(x % 2) * 2];
                cb = pair[1];
                cr = pair[3];
            } else {
                // Traced for a 4 x 2 frame: luma fills bytes 0 to 7, V bytes 8 and 9, U bytes 10
                // and 11. Pixel (3, 1) reads luma at 7, cr at 8 + 0 + 1 = 9 and cb at 11.
                const std::size_t chroma = std::size_t(w) * std::size_t(h) +
                                           std::size_t(y / 2) * std::size_t(w / 2) + std::size_t(x / 2);
                luma = pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)];
                cr = pixels[chroma];
                cb = pixels[chroma + quarter];
            }
            put_rgb(row + 3 * x, luma, cb, cr);
        }
    }
}

void camera_frame::double_fields(bool deinterlace) {
    // Returns when the capture library has already deinterlaced, when no pair can be copied, or
    // before fit.
    if (deinterlace || header.biHeight < 3 || pixels.empty()) return;
    const std::size_t bytes = std::size_t(luma_row_bytes());
    // 480 rows give 239 pairs: rows 1, 3 and so on up to 477 are overwritten from the row above
    // each.
    const int pairs = int(header.biHeight - 1) / 2;
    // In YV12 a pair of rows shares its chroma row: the luma rows are all there is to copy.
    for (int k = 0; k < pairs; ++k)
        std::memcpy(pixels.data() + std::size_t(2 * k + 1) * bytes,
                    pixels.data() + std::size_t(2 * k) * bytes, bytes);
}

void camera_frame::stamp_band(overlay_t* overlay, int line_height, int current_speed) {
    // Nothing to stamp before fit has sized the strip and the buffer.
    if (band.Height() == 0 || pixels.empty()) return;
    band_inputs(*overlay, line_height, current_speed, wanted);
    // The strip is drawn and the cells rebuilt only when an input differs from the last drawing.
    // The swap hands the old buffer to wanted, which reuses it on the next call.
    if (wanted != drawn_for) {
        draw_strip(overlay, line_height, current_speed);
        collect_cells();
        drawn_for.swap(wanted);
    }
    // Cells are written on every call because each grab replaces the frame's pixels with the
    // camera's.
    write_cells();
}

void camera_frame::draw_strip(overlay_t* overlay, int line_height, int current_speed) {
    const int rows = band.Height(), width = band.Width();
    canvas_lock lock(band.Canvas());
    // The first row is filled with the key pixel by pixel and copied to the other rows, so every
    // pixel the band leaves undrawn reads as key in collect_cells.
    auto* first = static_cast<BYTE*>(band.ScanLine(0));
    for (int x = 0; x < width; ++x) {
        first[3 * x] = key_b;
        first[3 * x + 1] = key_g;
        first[3 * x + 2] = key_r;
    }
    for (int y = 1; y < rows; ++y)
        std::memcpy(band.ScanLine(y), first, std::size_t(width) * 3);
    band.Canvas()->Pen()->SetColor(overlay_outline_color);
    // The lock taken above stays held through the scan-line writes and the drawing.
    draw_overlay_band(band.Canvas(), overlay, line_height, true, current_speed);
}

void camera_frame::collect_cells() {
    cells.clear();
    const int rows = band.Height(), width = band.Width();
    const std::size_t w = std::size_t(header.biWidth), h = std::size_t(header.biHeight);
    // Sets bit i of the cell for a drawn pixel and keeps its YCbCr. For a key pixel the bit stays
    // clear and the slot stays zero.
    auto take = [](band_cell& cell, int i, const BYTE* bgr) {
        if (!drawn(bgr)) return;
        cell.covered = std::uint8_t(cell.covered | 1 << i);
        cell.y[i] = BYTE(luma_of(bgr));
        cell.cb[i] = BYTE(cb_of(bgr));
        cell.cr[i] = BYTE(cr_of(bgr));
    };
    if (header.biCompression == yuy2_code) {
        for (int y = 0; y < rows; ++y) {
            const auto* row = static_cast<const BYTE*>(band.ScanLine(y));
            for (int pair = 0; pair < width / 2; ++pair) {
                band_cell cell{};
                take(cell, 0, row + 6 * pair);
                take(cell, 1, row + 6 * pair + 3);
                // Pairs with no drawn pixel are dropped, so write_cells touches only samples the
                // band reaches.
                if (cell.covered == 0) continue;
                // Offset of the pair's Y0 byte: strip row y maps to frame row y, at two bytes per
                // pixel and four per pair.
                cell.luma = std::uint32_t(std::size_t(y) * w * 2 + std::size_t(pair) * 4);
                cells.push_back(cell);
            }
        }
        return;
    }
    // Strip rows are taken in pairs; fit keeps the strip's height even, so no row is left out.
    for (int y = 0; y + 1 < rows; y += 2) {
        const auto* top = static_cast<const BYTE*>(band.ScanLine(y));
        const auto* bottom = static_cast<const BYTE*>(band.ScanLine(y + 1));
        for (int c = 0; c < width / 2; ++c) {
            band_cell cell{};
            // Bits 0 and 1 are the top row's left and right pixels, bits 2 and 3 the bottom row's,
            // the same order as the luma pointers in write_cells.
            take(cell, 0, top + 6 * c);
            take(cell, 1, top + 6 * c + 3);
            take(cell, 2, bottom + 6 * c);
            take(cell, 3, bottom + 6 * c + 3);
            if (cell.covered == 0) continue;
            cell.luma = std::uint32_t(std::size_t(y) * w + std::size_t(2 * c));
            // Offset of the V sample, the first plane after the luma. For w 640, h 480, y 2 and c
            // 5: luma 2 * 640 + 10 = 1290, chroma 307200 + 320 + 5 = 307525.
            cell.chroma = std::uint32_t(w * h + std::size_t(y / 2) * (w / 2) + std::size_t(c));
            cells.push_back(cell);
        }
    }
}

void camera_frame::write_cells() {
    BYTE* frame = pixels.data();
    if (header.biCompression == yuy2_code) {
        // Y0 U Y1 V: the pair's chroma is the mean of its two pixels', the camera's for one left alone.
        for (const band_cell& c : cells) {
            BYTE* p = frame + c.luma;
            const bool l = c.covered & 1, r = c.covered & 2;
            if (l) p[0] = c.y[0];
            if (r) p[2] = c.y[1];
            // A covered pixel gives the band's chroma, an uncovered one the camera's, and halves
            // round up. A band cb of 90 beside the camera's 128 gives (90 + 128 + 1) >> 1 = 109.
            p[1] = BYTE(((l ? c.cb[0] : p[1]) + (r ? c.cb[1] : p[1]) + 1) >> 1);
            p[3] = BYTE(((l ? c.cr[0] : p[3]) + (r ? c.cr[1] : p[3]) + 1) >> 1);
        }
        return;
    }
    // U follows V at the distance of one chroma plane.
    const std::size_t w = std::size_t(header.biWidth), quarter = (w / 2) * (std::size_t(header.biHeight) / 2);
    for (const band_cell& c : cells) {
        BYTE* luma[4] = {frame + c.luma, frame + c.luma + 1, frame + c.luma + w, frame + c.luma + w + 1};
        BYTE* v = frame + c.chroma;
        BYTE* u = v + quarter;
        // Three covered pixels with cb 100 and one camera sample of 128 give (300 + 128 + 2) >> 2
        // = 107.
        int cb = 0, cr = 0;
        // u and v are only read inside the loop, so uncovered pixels add the camera's sample
        // before it is overwritten below.
        for (int i = 0; i < 4; ++i) {
            const bool d = c.covered & 1 << i;
            if (d) *luma[i] = c.y[i];
            cb += d ? c.cb[i] : *u;
            cr += d ? c.cr[i] : *v;
        }
        *u = BYTE((cb + 2) >> 2);
        *v = BYTE((cr + 2) >> 2);
    }
}

} // namespace tvx::recording
