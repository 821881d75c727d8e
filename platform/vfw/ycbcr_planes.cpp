#include "platform/vfw/ycbcr_planes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/vfw/frame_format.h"

namespace tvx::vfw {
namespace {

// Studio-range samples (luma 16..235, chroma 16..240 around 128) to the full range a JPEG decoder
// assumes, as the frame's conversion to RGB and back would give them.
struct range_tables {
    std::array<BYTE, 256> luma{}, chroma{};
    range_tables() {
        for (int v = 0; v < 256; ++v) {
            luma[std::size_t(v)] = BYTE(std::clamp(std::lround((v - 16) * 255.0 / 219.0), 0L, 255L));
            chroma[std::size_t(v)] = BYTE(std::clamp(std::lround((v - 128) * 255.0 / 224.0) + 128, 0L, 255L));
        }
    }
};

const range_tables& ranges() {
    static const range_tables tables;
    return tables;
}

std::size_t padded(LONG v, LONG unit) {
    return std::size_t((v + unit - 1) / unit * unit);
}

void pad_row(BYTE* row, LONG width, std::size_t stride) {
    std::memset(row + width, row[width - 1], stride - std::size_t(width));
}

} // namespace

void ycbcr_planes::reset(DWORD fourcc, LONG width, LONG height) {
    layout = fourcc;
    w = width;
    h = height;
    y_stride = padded(w, 16);
    c_stride = padded((w + 1) / 2, 8);
    y.assign(y_stride * band_rows, 0);
    cb.assign(c_stride * band_rows / 2, 0);
    cr.assign(c_stride * band_rows / 2, 0);
}

void ycbcr_planes::convert_band(const BYTE* frame, int first) {
    const range_tables& r = ranges();
    const LONG cw = w / 2;
    auto source_row = [&](int row) { return std::min(LONG(row), h - 1); };
    if (layout == FOURCC_YUY2) {
        const std::size_t pitch = std::size_t(w) * 2;
        for (int i = 0; i < band_rows; ++i) {
            const BYTE* s = frame + std::size_t(source_row(first + i)) * pitch;
            BYTE* out = luma_row(i);
            for (LONG x = 0; x < w; ++x)
                out[x] = r.luma[s[2 * x]];
            pad_row(out, w, y_stride);
        }
        for (int i = 0; i < band_rows / 2; ++i) {
            const BYTE* a = frame + std::size_t(source_row(first + 2 * i)) * pitch;
            const BYTE* b = frame + std::size_t(source_row(first + 2 * i + 1)) * pitch;
            BYTE* u = cb_row(i);
            BYTE* v = cr_row(i);
            for (LONG x = 0; x < cw; ++x) {
                u[x] = r.chroma[(a[4 * x + 1] + b[4 * x + 1] + 1) >> 1];
                v[x] = r.chroma[(a[4 * x + 3] + b[4 * x + 3] + 1) >> 1];
            }
            pad_row(u, cw, c_stride);
            pad_row(v, cw, c_stride);
        }
        return;
    }
    // YV12: the luma plane, then V, then U, each chroma plane (w / 2) x (h / 2).
    const BYTE* v_plane = frame + std::size_t(w) * std::size_t(h);
    const BYTE* u_plane = v_plane + std::size_t(cw) * std::size_t(h / 2);
    for (int i = 0; i < band_rows; ++i) {
        const BYTE* s = frame + std::size_t(source_row(first + i)) * std::size_t(w);
        BYTE* out = luma_row(i);
        for (LONG x = 0; x < w; ++x)
            out[x] = r.luma[s[x]];
        pad_row(out, w, y_stride);
    }
    for (int i = 0; i < band_rows / 2; ++i) {
        const std::size_t row = std::size_t(std::min(LONG(first / 2 + i), h / 2 - 1)) * std::size_t(cw);
        BYTE* u = cb_row(i);
        BYTE* v = cr_row(i);
        for (LONG x = 0; x < cw; ++x) {
            u[x] = r.chroma[u_plane[row + std::size_t(x)]];
            v[x] = r.chroma[v_plane[row + std::size_t(x)]];
        }
        pad_row(u, cw, c_stride);
        pad_row(v, cw, c_stride);
    }
}

} // namespace tvx::vfw
