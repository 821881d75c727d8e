#pragma once
// The stream configuration a capture source offers: capabilities, the current format, and the
// checks a new format must pass. Shared by the capture sources.

#include "platform/dshow/device_interfaces.h"
#include "platform/dshow/media_type.h"
#include "platform/dshow/test_signal.h"

#include <optional>

namespace tvx::dshow {

struct RequestedFormat {
    GUID subtype;
    long width;
    long height;
};

// The subtype and size a media type asks for, from a VIDEOINFOHEADER block (or a
// VIDEOINFOHEADER2 block when allowed), each checked against the block's size; nothing when
// the block is missing or short.
std::optional<RequestedFormat> requested_format(const AM_MEDIA_TYPE& mt, bool allow_video_info2);
// Whether the capability covers the format.
bool capability_covers(const StreamCapability& cap, const RequestedFormat& f);
// The media type of a format, with a VIDEOINFOHEADER2 block when asked.
MediaType format_type(const RequestedFormat& f, bool video_info2, REFERENCE_TIME frame_time);
// The VIDEO_STREAM_CONFIG_CAPS describing a capability.
VIDEO_STREAM_CONFIG_CAPS capability_caps(const StreamCapability& cap, ULONG standards,
                                         REFERENCE_TIME frame_time);

} // namespace tvx::dshow
