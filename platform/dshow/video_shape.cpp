/*
 * Checks a media type's format block and derives one frame's byte size from it. It rejects a short
 * header and any width or height that is not positive or is over 8192. It also rejects an odd size
 * where YV12 or YUY2 subsampling needs an even one, and any subtype for which frame_bytes gives no
 * size.
 */
#include "platform/dshow/video_shape.h"

namespace tvx::dshow {

std::optional<VideoShape> shape_of(const AM_MEDIA_TYPE& mt) {
    if (mt.majortype != MEDIATYPE_Video || mt.formattype != FORMAT_VideoInfo || !mt.pbFormat ||
        mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return std::nullopt;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    long w = vih->bmiHeader.biWidth, h = vih->bmiHeader.biHeight;
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return std::nullopt;
    if (mt.subtype == MEDIASUBTYPE_YV12 && (w % 2 || h % 2)) return std::nullopt;
    if (mt.subtype == MEDIASUBTYPE_YUY2 && w % 2) return std::nullopt;
    long bytes = frame_bytes(mt.subtype, w, h);
    if (!bytes) return std::nullopt;
    return VideoShape{mt.subtype, w, h, bytes};
}

} // namespace tvx::dshow
