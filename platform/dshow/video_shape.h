#pragma once
// The shape of an uncompressed video connection, checked: the filters read frames only through
// a shape whose sizes are known to be consistent.

#include "platform/dshow/media_type.h"

#include <optional>

namespace tvx::dshow {

struct VideoShape {
    GUID subtype;
    long width;
    long height;
    long bytes; // one frame
};

// The shape of a video type of one of the four uncompressed subtypes with a VIDEOINFOHEADER
// block of positive size (even size for YV12), or nothing.
std::optional<VideoShape> shape_of(const AM_MEDIA_TYPE& mt);

} // namespace tvx::dshow
