/*
 * Draws one frame of the test picture in YUY2, YV12, 4-byte RGB32 or 3-byte RGB for any other
 * subtype. Painter computes each pixel in YUV: colour bars (a grey ramp for a tuner input), a
 * six-digit frame counter, a 48-pixel box moving across the middle and a strip of channel extremes
 * along the bottom. The picture settings then adjust luma and turn chroma. draw_picture packs each
 * row into the output layout and copies an already drawn plain row instead of repainting every row
 * that shows only bars.
 */
#include "platform/dshow/test_picture.h"

#include "platform/dshow/pixel_convert.h"
#include "platform/dshow/test_signal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tvx::dshow {

namespace {

struct Yuv {
    int y, u, v;
};

// 75% colour bars: white, yellow, cyan, green, magenta, red, blue, black.
constexpr Yuv kBars[8] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                          {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
constexpr BYTE kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
// The counter stands below the top rows, where a recorded clip carries its text band.
constexpr int kDigits = 6, kCellW = 16, kCellH = 24, kPitch = 20, kLeft = 8, kTop = 64;

// Whether pixel (px, py) of a 16x24 cell is lit for the digit. Each mask bit lights one bar:
// horizontal bars are three rows thick and inset two pixels (top 0x01, middle 0x40, bottom 0x08).
// Vertical bars are three columns wide and half the cell high (upper left 0x20, upper right 0x02,
// lower left 0x10, lower right 0x04).
bool segment_lit(int digit, int px, int py) {
    BYTE s = kSegments[digit];
    bool upper = py < kCellH / 2;
    return ((s & 0x01) && py < 3 && px >= 2 && px < kCellW - 2) ||
           ((s & 0x08) && py >= kCellH - 3 && px >= 2 && px < kCellW - 2) ||
           ((s & 0x40) && py >= kCellH / 2 - 1 && py < kCellH / 2 + 2 && px >= 2 && px < kCellW - 2) ||
           ((s & 0x20) && upper && px < 3) || ((s & 0x02) && upper && px >= kCellW - 3) ||
           ((s & 0x10) && !upper && px < 3) || ((s & 0x04) && !upper && px >= kCellW - 3);
}

// Keeps a channel within 0..255 so it fits in a byte.
int clamp(int x) {
    return x < 0 ? 0 : x > 255 ? 255 : x;
}

class Painter {
public:
    Painter(const RequestedFormat& f, long n, const PictureSettings& s)
        : w_(f.width), h_(f.height), n_(n), s_(s) {
        // A negative frame number shows as zeros. Digits fill from the right, so n = 1234 gives
        // 0,0,1,2,3,4, and only the last six digits of a larger n show.
        long c = n < 0 ? 0 : n;
        for (int i = kDigits - 1; i >= 0; --i, c /= 10)
            digits_[i] = static_cast<int>(c % 10);
        // The box's left edge moves 8 pixels per frame and wraps within w - 48: at width 640,
        // frame 100 puts it at 800 % 592 = 208. A picture 48 or fewer pixels wide keeps it at 0.
        box_x_ = w_ > 48 ? static_cast<int>((n_ * 8) % (w_ - 48)) : 0;
        // Hue 64 is a quarter turn and gives the fixed-point factors cos 0 and sin 256; hue 0
        // gives 256 and 0 and leaves the colours as they are.
        const double turn = 3.141592653589793 * double(s.hue) / 128.0;
        hue_cos_ = static_cast<int>(std::lround(std::cos(turn) * 256));
        hue_sin_ = static_cast<int>(std::lround(std::sin(turn) * 256));
    }

    Yuv at(int x, int y) const {
        // The extremes of every channel along the bottom, as they are.
        if (y >= h_ - 8) return x < w_ / 2 ? Yuv{0, 0, 0} : Yuv{255, 255, 255};
        return adjusted(base(x, y));
    }

    // Row y of the picture into row, given the bars as they stand in every plain row: only the
    // counter and the box are painted over them, and the bottom rows are painted whole.
    void paint_row(int y, const std::vector<Yuv>& bars, std::vector<Yuv>& row) const {
        if (y >= h_ - 8) {
            for (int x = 0; x < w_; ++x)
                row[x] = at(x, y);
            return;
        }
        // Starting from the shared bars row leaves per-pixel work only for the box span and the
        // counter span.
        row = bars;
        auto over = [&](int from, int to) {
            for (int x = std::max(from, 0); x < std::min(to, w_); ++x)
                row[x] = at(x, y);
        };
        // The box covers 48 rows around the middle. The counter band covers the 24-row cells plus
        // 4 rows above and below, the same bounds base and plain use.
        if (y >= h_ / 2 - 24 && y < h_ / 2 + 24) over(box_x_, box_x_ + 48);
        if (y >= kTop - 4 && y < kTop + kCellH + 4) over(kLeft - 4, kLeft + kDigits * kPitch);
    }

    // The bars of every plain row.
    void paint_bars(std::vector<Yuv>& row) const {
        for (int x = 0; x < w_; ++x)
            row[x] = adjusted(bar(x));
    }

    // Rows with bars only: every such row of a frame is the same.
    bool plain(int y) const {
        bool counter = y >= kTop - 4 && y < kTop + kCellH + 4;
        bool box = y >= h_ / 2 - 24 && y < h_ / 2 + 24;
        return !counter && !box && y < h_ - 8;
    }

private:
    Yuv adjusted(Yuv p) const {
        // Contrast scales luma about 16 and brightness shifts it. Example: Y 180 with contrast 192
        // and brightness 128 gives 164*192/128 + 16 = 262, clamped to 255.
        p.y = clamp((p.y - 16) * s_.contrast / 128 + 16 + (s_.brightness - 128));
        // With colour off, chroma is held at 128, so the picture is grey.
        if (!s_.colour) return {p.y, 128, 128};
        const int u = (p.u - 128) * s_.saturation / 128, v = (p.v - 128) * s_.saturation / 128;
        // Saturation scales chroma about 128, then (u, v) is turned by the hue angle. The products
        // carry a factor of 256, which the division removes.
        p.u = clamp(128 + (u * hue_cos_ - v * hue_sin_) / 256);
        p.v = clamp(128 + (u * hue_sin_ + v * hue_cos_) / 256);
        return p;
    }

    Yuv base(int x, int y) const {
        if (y >= kTop - 4 && y < kTop + kCellH + 4 && x >= kLeft - 4 && x < kLeft + kDigits * kPitch) {
            // cx / kPitch picks the digit and px is the column within its 20-pixel pitch. The
            // 4-pixel margin left of the first cell has negative cx, and the gaps between cells
            // (px of 16 or more) stay black, as do the margin rows.
            int cx = x - kLeft, cy = y - kTop, d = cx / kPitch, px = cx % kPitch;
            bool lit = cx >= 0 && cy >= 0 && cy < kCellH && px < kCellW && segment_lit(digits_[d], px, cy);
            return lit ? Yuv{235, 128, 128} : Yuv{16, 128, 128};
        }
        if (x >= box_x_ && x < box_x_ + 48 && y >= h_ / 2 - 24 && y < h_ / 2 + 24) return {235, 128, 128};
        return bar(x);
    }

    Yuv bar(int x) const {
        // The bars shift left four pixels per frame: at width 640, frame 10 shows at x = 0 the
        // colour of column 40. A tuner input shows a luma ramp from 16 up to just under 235
        // instead, and S-video shows the eight bars in reverse order.
        long shifted = (x + n_ * 4) % w_;
        if (s_.input_type == PhysConn_Video_Tuner)
            return {static_cast<int>(16 + shifted * 219 / w_), 128, 128};
        int bar = static_cast<int>(shifted * 8 / w_);
        return kBars[s_.input_type == PhysConn_Video_SVideo ? 7 - bar : bar];
    }

    int w_, h_;
    long n_;
    PictureSettings s_;
    int digits_[kDigits];
    int box_x_;
    int hue_cos_, hue_sin_; // the colour turn, scaled by 256
};

} // namespace

void draw_picture(const RequestedFormat& f, long n, const PictureSettings& s, BYTE* out) {
    Painter p(f, n, s);
    int w = f.width, h = f.height;
    bool yv12 = f.subtype == MEDIASUBTYPE_YV12;
    // Only the packed layouts use bytes per pixel; the YV12 paths use w directly.
    int bpp = f.subtype == MEDIASUBTYPE_YUY2 ? 2 : f.subtype == MEDIASUBTYPE_RGB32 ? 4 : 3;
    bool rgb = !yv12 && f.subtype != MEDIASUBTYPE_YUY2;
    // YV12 is a full-size Y plane followed by quarter-size V and then U planes: at 640x480, V
    // starts at byte 307200 and U at 384000.
    BYTE* vplane = out + w * h;
    BYTE* uplane = vplane + (w / 2) * (h / 2);
    // Where row y of the picture lives (RGB frames are bottom-up).
    auto row_at = [&](int y) { return yv12 ? out + y * w : out + (rgb ? h - 1 - y : y) * w * bpp; };
    std::vector<Yuv> row(w), bars(w);
    p.paint_bars(bars);
    int model = -1; // an even plain row already drawn, copied for the other plain rows
    for (int y = 0; y < h; ++y) {
        // Every plain row is identical, so it is copied from the model row. For YV12 an even row
        // also copies its chroma row, since each chroma row covers two luma rows. This is why the
        // model must be even: only even rows have written their chroma row.
        if (model >= 0 && p.plain(y)) {
            std::memcpy(row_at(y), row_at(model), yv12 ? w : w * bpp);
            if (yv12 && y % 2 == 0) {
                std::memcpy(vplane + (y / 2) * (w / 2), vplane + (model / 2) * (w / 2), w / 2);
                std::memcpy(uplane + (y / 2) * (w / 2), uplane + (model / 2) * (w / 2), w / 2);
            }
            continue;
        }
        p.paint_row(y, bars, row);
        BYTE* dst = row_at(y);
        if (f.subtype == MEDIASUBTYPE_YUY2) {
            // Each pair of pixels is packed into four bytes, Y0 U Y1 V, with chroma taken from the
            // left pixel of the pair.
            for (int x = 0; x + 1 < w; x += 2) {
                dst[x * 2] = BYTE(row[x].y);
                dst[x * 2 + 1] = BYTE(row[x].u);
                dst[x * 2 + 2] = BYTE(row[x + 1].y);
                dst[x * 2 + 3] = BYTE(row[x].v);
            }
        } else if (yv12) {
            for (int x = 0; x < w; ++x)
                dst[x] = BYTE(row[x].y);
            // Chroma is subsampled 2x2: only even rows write it, taking the left pixel of each
            // pair.
            if (y % 2 == 0)
                for (int x = 0; x + 1 < w; x += 2) {
                    vplane[(y / 2) * (w / 2) + x / 2] = BYTE(row[x].v);
                    uplane[(y / 2) * (w / 2) + x / 2] = BYTE(row[x].u);
                }
        } else {
            for (int x = 0; x < w; ++x) {
                BYTE* q = dst + x * bpp;
                yuv_pixel(row[x].y, row[x].u, row[x].v, q);
                if (bpp == 4) q[3] = 0;
            }
        }
        // The first even plain row becomes the model. At 640x480 the counter band covers rows
        // 60..91 and the box rows 216..263, so row 0 is the model and every later plain row is
        // copied from it.
        if (model < 0 && y % 2 == 0 && p.plain(y)) model = y;
    }
}

// Uses the default picture settings, so the input is composite and the bars are in their normal
// order.
void draw_test_picture(const GUID& subtype, int width, int height, long n, BYTE* out) {
    draw_picture({subtype, width, height}, n, PictureSettings(), out);
}

} // namespace tvx::dshow
