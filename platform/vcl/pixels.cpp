/*
 * Copies and scales pixels by nearest neighbour. axis_map works out, once for each destination
 * column and row, which source column or row it reads. The copy loop then moves 3 colour bytes per
 * pixel and skips unmapped or keyed pixels.
 */
#include "platform/vcl/pixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vcl {

namespace {

// floor(a / b) for b != 0.
long floor_div(long a, long b) {
    // Division truncates toward zero, so a nonzero remainder with mixed signs needs one step down:
    // -3/2 gives q = -1, then -2.
    long q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// For each destination index in [from, to): the source index whose pixel covers the index's centre
// under the linear map of [d0, d0 + dn] onto [s0, s0 + sn] (signed extents), or -1 outside the source.
std::vector<int> axis_map(int from, int to, int d0, int dn, int s0, int sn, int limit) {
    // Entries start at -1, meaning no source pixel.
    std::vector<int> map(std::size_t(std::max(0, to - from)), -1);
    // The source span, taken in either direction and clipped to [0, limit).
    int lo = std::max(0, std::min(s0, s0 + sn)), hi = std::min(limit, std::max(s0, s0 + sn));
    for (int i = from; i < to; ++i) {
        // Maps the index's centre: with d0 = 0, dn = 4, s0 = 0, sn = 2, index 3 gives floor(7*2/8)
        // = 1. Mirrored (s0 = 2, sn = -2), index 0 gives 2 + floor(-2/8) = 1.
        long s = s0 + floor_div((2L * (i - d0) + 1) * sn, 2L * dn);
        if (s >= lo && s < hi) map[std::size_t(i - from)] = int(s);
    }
    return map;
}

} // namespace

void stretch_copy(const surface& dst, const TRect& dst_rect, const surface& src_in, const TRect& src_rect,
                  TColor key) {
    int dw = dst_rect.Width(), dh = dst_rect.Height();
    int sw = src_rect.Width(), sh = src_rect.Height();
    // A zero extent or an empty surface copies nothing.
    if (dst.empty() || src_in.empty() || !dw || !dh || !sw || !sh) return;

    // The destination rectangle, put in order and clipped to the surface.
    int x0 = std::max(0, std::min(dst_rect.Left, dst_rect.Right));
    int x1 = std::min(dst.width, std::max(dst_rect.Left, dst_rect.Right));
    int y0 = std::max(0, std::min(dst_rect.Top, dst_rect.Bottom));
    int y1 = std::min(dst.height, std::max(dst_rect.Top, dst_rect.Bottom));
    if (x0 >= x1 || y0 >= y1) return;

    // A copy within one surface reads from a snapshot, so overlapping areas stay intact.
    surface src = src_in;
    std::vector<BYTE> snapshot;
    // The same top pointer means one surface, so the source rows are copied out before any pixel
    // is written.
    if (src.top == dst.top) {
        std::size_t row_bytes = std::size_t(src.width) * std::size_t(src.bytes_per_pixel);
        snapshot.resize(row_bytes * std::size_t(src.height));
        for (int y = 0; y < src.height; ++y)
            std::memcpy(&snapshot[row_bytes * std::size_t(y)], src.row(y), row_bytes);
        src.top = snapshot.data();
        // The snapshot is packed top-down, so its pitch is one row's bytes.
        src.pitch = std::ptrdiff_t(row_bytes);
    }

    std::vector<int> xs = axis_map(x0, x1, dst_rect.Left, dw, src_rect.Left, sw, src.width);
    std::vector<int> ys = axis_map(y0, y1, dst_rect.Top, dh, src_rect.Top, sh, src.height);

    const int sb = src.bytes_per_pixel, db = dst.bytes_per_pixel;
    // A negative colour means no key.
    const bool keyed = key >= 0;
    // Pixel bytes are in blue, green, red order, as put_pixel writes them.
    const BYTE kb = BYTE(key >> 16), kg = BYTE(key >> 8), kr = BYTE(key);
    for (int y = y0; y < y1; ++y) {
        int sy = ys[std::size_t(y - y0)];
        if (sy < 0) continue;
        const BYTE* srow = src.row(sy);
        BYTE* drow = dst.row(y);
        for (int x = x0; x < x1; ++x) {
            int sx = xs[std::size_t(x - x0)];
            if (sx < 0) continue;
            const BYTE* s = srow + std::ptrdiff_t(sx) * sb;
            if (keyed && s[0] == kb && s[1] == kg && s[2] == kr) continue;
            BYTE* d = drow + std::ptrdiff_t(x) * db;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            // A 4-byte destination's fourth byte comes from a 4-byte source, otherwise it is 0.
            if (db == 4) d[3] = sb == 4 ? s[3] : 0;
        }
    }
}

} // namespace vcl
