#include "platform/dshow/v4l2_frame.h"

#include "platform/dshow/media_type.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cstring>

namespace tvx::dshow {

namespace {

constexpr std::size_t kYuy2BytesPerPixel = 2;
constexpr std::size_t kRgb24BytesPerPixel = 3;
constexpr std::size_t kRgb32BytesPerPixel = 4;

std::size_t pixel_bytes(const GUID& subtype) {
    if (subtype == MEDIASUBTYPE_YUY2) return kYuy2BytesPerPixel;
    if (subtype == MEDIASUBTYPE_YV12) return 1; // the luma plane's; each chroma plane has a quarter
    return subtype == MEDIASUBTYPE_RGB32 ? kRgb32BytesPerPixel : kRgb24BytesPerPixel;
}

// The distance between the buffer's rows (of the luma plane, for YV12).
std::size_t row_stride(const V4l2Layout& l) {
    return std::max(l.bytes_per_line, std::size_t(l.width) * pixel_bytes(l.subtype));
}

void copy_yuy2_rows(const V4l2Layout& l, const BYTE* src, BYTE* dst) {
    const std::size_t stride = row_stride(l), row = std::size_t(l.width) * kYuy2BytesPerPixel;
    for (long y = 0; y < l.height; ++y)
        std::memcpy(dst + y * row, src + y * stride, row);
}

// The buffer holds the luma plane, then two chroma planes of half the width and height, with half
// the luma stride; YU12 has U first, YV12 and the platform V first.
void copy_yv12_planes(const V4l2Layout& l, const BYTE* src, BYTE* dst) {
    const std::size_t stride = row_stride(l), chroma_stride = stride / 2;
    const std::size_t width = std::size_t(l.width), chroma_width = width / 2;
    const std::size_t luma = stride * l.height, chroma = chroma_stride * (l.height / 2);
    for (long y = 0; y < l.height; ++y)
        std::memcpy(dst + y * width, src + y * stride, width);
    const bool u_first = l.fourcc == V4L2_PIX_FMT_YUV420;
    const BYTE* first = src + luma;
    const BYTE* second = first + chroma;
    const BYTE* v = u_first ? second : first;
    const BYTE* u = u_first ? first : second;
    BYTE* dv = dst + width * l.height;
    BYTE* du = dv + chroma_width * (l.height / 2);
    for (long y = 0; y < l.height / 2; ++y) {
        std::memcpy(dv + y * chroma_width, v + y * chroma_stride, chroma_width);
        std::memcpy(du + y * chroma_width, u + y * chroma_stride, chroma_width);
    }
}

// V4L2 rows are top-down, the platform's RGB rows bottom-up; RGB3 stores R first, the platform B.
void copy_rgb_rows(const V4l2Layout& l, const BYTE* src, BYTE* dst) {
    const std::size_t bpp = pixel_bytes(l.subtype), stride = row_stride(l), row = std::size_t(l.width) * bpp;
    const bool swap = l.fourcc == V4L2_PIX_FMT_RGB24;
    for (long y = 0; y < l.height; ++y) {
        const BYTE* in = src + y * stride;
        BYTE* out = dst + (l.height - 1 - y) * row;
        if (!swap) {
            std::memcpy(out, in, row);
            continue;
        }
        for (long x = 0; x < l.width; ++x) {
            out[x * kRgb24BytesPerPixel] = in[x * kRgb24BytesPerPixel + 2];
            out[x * kRgb24BytesPerPixel + 1] = in[x * kRgb24BytesPerPixel + 1];
            out[x * kRgb24BytesPerPixel + 2] = in[x * kRgb24BytesPerPixel];
        }
    }
}

} // namespace

std::size_t v4l2_bytes_needed(const V4l2Layout& l) {
    if (l.width <= 0 || l.height <= 0) return 0;
    const std::size_t stride = row_stride(l);
    if (l.subtype == MEDIASUBTYPE_YV12) return stride * l.height + 2 * (stride / 2) * (l.height / 2);
    // The last row needs no padding after it.
    return stride * (l.height - 1) + std::size_t(l.width) * pixel_bytes(l.subtype);
}

bool copy_v4l2_frame(const V4l2Layout& l, const BYTE* buffer, std::size_t used, std::vector<BYTE>& frame) {
    const std::size_t needed = v4l2_bytes_needed(l);
    if (needed == 0 || used < needed) return false;
    frame.resize(frame_bytes(l.subtype, l.width, l.height));
    if (l.subtype == MEDIASUBTYPE_YUY2)
        copy_yuy2_rows(l, buffer, frame.data());
    else if (l.subtype == MEDIASUBTYPE_YV12)
        copy_yv12_planes(l, buffer, frame.data());
    else
        copy_rgb_rows(l, buffer, frame.data());
    return true;
}

} // namespace tvx::dshow
