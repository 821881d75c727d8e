/*
 * Translates between the media types a capture pin exchanges and a source's size ranges.
 * requested_format pulls subtype, width and height out of a type, and capability_covers tests them
 * against one capability. format_type and capability_caps build the type and the
 * VIDEO_STREAM_CONFIG_CAPS handed back to callers. The functions keep no state; callers pass the
 * frame time and whether VIDEOINFOHEADER2 is in use.
 */
#include "platform/dshow/capture_format.h"

#include "platform/com/task_memory.h"

#include <cstring>

namespace tvx::dshow {

std::optional<RequestedFormat> requested_format(const AM_MEDIA_TYPE& mt, bool allow_video_info2) {
    const BITMAPINFOHEADER* h = nullptr;
    // The size check comes before any cast, so a short format block is never read;
    // VIDEOINFOHEADER2 is considered only when the caller allows it.
    if (mt.formattype == FORMAT_VideoInfo && mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        h = &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    else if (allow_video_info2 && mt.formattype == FORMAT_VideoInfo2 && mt.pbFormat &&
             mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        h = &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader;
    // The major type is tested last, so a non-video type with a valid block still yields nothing.
    if (!h || mt.majortype != MEDIATYPE_Video) return std::nullopt;
    return RequestedFormat{mt.subtype, h->biWidth, h->biHeight};
}

bool capability_covers(const StreamCapability& cap, const RequestedFormat& f) {
    if (cap.subtype != f.subtype) return false;
    if (f.width < cap.min_size.cx || f.width > cap.max_size.cx) return false;
    if (f.height < cap.min_size.cy || f.height > cap.max_size.cy) return false;
    // Sizes step from the minimum. With min 160 and granularity 8, width 168 passes because
    // (168-160)%8 is 0, and 170 fails with remainder 2. A zero granularity skips the test.
    if (cap.granularity_x > 0 && (f.width - cap.min_size.cx) % cap.granularity_x) return false;
    if (cap.granularity_y > 0 && (f.height - cap.min_size.cy) % cap.granularity_y) return false;
    if (f.subtype == MEDIASUBTYPE_YV12 && (f.width % 2 || f.height % 2)) return false;
    if (f.subtype == MEDIASUBTYPE_YUY2 && f.width % 2) return false;
    // A subtype or size for which frame_bytes gives no bytes is rejected here, after the
    // subtype-specific even-size rules.
    return frame_bytes(f.subtype, f.width, f.height) > 0;
}

MediaType format_type(const RequestedFormat& f, bool video_info2, REFERENCE_TIME frame_time) {
    MediaType t = make_video_type(f.subtype, f.width, f.height, frame_time);
    if (!video_info2) return t;
    AM_MEDIA_TYPE& mt = t.get();
    // The header is copied out before its block is freed, then carried into a zeroed
    // VIDEOINFOHEADER2 that always states a 4:3 picture aspect.
    VIDEOINFOHEADER old = *reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
    CoTaskMemFree(mt.pbFormat);
    mt.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER2)));
    mt.cbFormat = sizeof(VIDEOINFOHEADER2);
    mt.formattype = FORMAT_VideoInfo2;
    auto* v2 = reinterpret_cast<VIDEOINFOHEADER2*>(mt.pbFormat);
    std::memset(v2, 0, sizeof *v2);
    v2->AvgTimePerFrame = old.AvgTimePerFrame;
    v2->dwBitRate = old.dwBitRate;
    v2->dwPictAspectRatioX = 4;
    v2->dwPictAspectRatioY = 3;
    v2->bmiHeader = old.bmiHeader;
    return t;
}

VIDEO_STREAM_CONFIG_CAPS capability_caps(const StreamCapability& cap, ULONG standards,
                                         REFERENCE_TIME frame_time) {
    VIDEO_STREAM_CONFIG_CAPS c;
    std::memset(&c, 0, sizeof c);
    c.guid = FORMAT_VideoInfo;
    c.VideoStandard = standards;
    c.InputSize = cap.max_size;
    c.MinCroppingSize = cap.min_size;
    c.MaxCroppingSize = cap.max_size;
    c.CropGranularityX = cap.granularity_x;
    c.CropGranularityY = cap.granularity_y;
    c.MinOutputSize = cap.min_size;
    c.MaxOutputSize = cap.max_size;
    c.OutputGranularityX = cap.granularity_x;
    c.OutputGranularityY = cap.granularity_y;
    c.MinFrameInterval = frame_time;
    c.MaxFrameInterval = frame_time;
    long bytes = frame_bytes(cap.subtype, cap.max_size.cx, cap.max_size.cy);
    // REFERENCE_TIME counts 100 ns units, so bits per second is bytes*8*10^7/frame_time: 100000
    // bytes at 400000 (40 ms) gives 20,000,000. A zero frame time yields 0 instead of dividing.
    c.MinBitsPerSecond = c.MaxBitsPerSecond =
        frame_time ? static_cast<LONG>(bytes * 8ll * 10000000ll / frame_time) : 0;
    return c;
}

} // namespace tvx::dshow
