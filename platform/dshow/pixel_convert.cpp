#include "platform/dshow/pixel_convert.h"

#include <cstring>

namespace tvx::dshow {

namespace {

// Calls put(x, y, b, g, r-pointer) for every pixel of a YUV frame, row y top-down.
template <class Put> void each_yuv_pixel(const VideoShape& in, const BYTE* src, Put put) {
    long w = in.width, h = in.height;
    BYTE bgr[3];
    if (in.subtype == MEDIASUBTYPE_YUY2) {
        for (long y = 0; y < h; ++y) {
            const BYTE* row = src + y * w * 2;
            for (long x = 0; x + 1 < w; x += 2) {
                const BYTE* q = row + x * 2;
                yuv_pixel(q[0], q[1], q[3], bgr);
                put(x, y, bgr);
                yuv_pixel(q[2], q[1], q[3], bgr);
                put(x + 1, y, bgr);
            }
        }
    } else {
        const BYTE* vplane = src + w * h;
        const BYTE* uplane = vplane + (w / 2) * (h / 2);
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) {
                long c = (y / 2) * (w / 2) + x / 2;
                yuv_pixel(src[y * w + x], uplane[c], vplane[c], bgr);
                put(x, y, bgr);
            }
    }
}

} // namespace

void yuv_to_rgb(const VideoShape& in, const BYTE* src, BYTE* dst, int bits) {
    int bpp = bits / 8;
    long stride = in.width * bpp;
    each_yuv_pixel(in, src, [&](long x, long y, const BYTE* bgr) {
        BYTE* p = dst + (in.height - 1 - y) * stride + x * bpp;
        p[0] = bgr[0];
        p[1] = bgr[1];
        p[2] = bgr[2];
        if (bpp == 4) p[3] = 0;
    });
}

void to_bgrx_top_down(const VideoShape& in, const BYTE* src, BYTE* dst, int stride) {
    long w = in.width, h = in.height;
    if (in.subtype == MEDIASUBTYPE_RGB32 || in.subtype == MEDIASUBTYPE_RGB24) {
        int bpp = in.subtype == MEDIASUBTYPE_RGB32 ? 4 : 3;
        for (long y = 0; y < h; ++y) {
            const BYTE* row = src + (h - 1 - y) * w * bpp;
            BYTE* out = dst + y * stride;
            if (bpp == 4) {
                std::memcpy(out, row, w * 4);
                continue;
            }
            for (long x = 0; x < w; ++x) {
                out[x * 4] = row[x * 3];
                out[x * 4 + 1] = row[x * 3 + 1];
                out[x * 4 + 2] = row[x * 3 + 2];
                out[x * 4 + 3] = 0;
            }
        }
        return;
    }
    each_yuv_pixel(in, src, [&](long x, long y, const BYTE* bgr) {
        BYTE* p = dst + y * stride + x * 4;
        p[0] = bgr[0];
        p[1] = bgr[1];
        p[2] = bgr[2];
        p[3] = 0;
    });
}

} // namespace tvx::dshow
