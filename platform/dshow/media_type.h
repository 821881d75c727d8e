#pragma once
// Media types: what flows on a pin connection. A format block is task memory owned by the
// media type that holds it; FreeMediaType frees it and zeroes the block fields.

#include "platform/com/unknown.h"
#include "platform/dshow/guids.h"

#include <cstddef>

using REFERENCE_TIME = LONGLONG; // 100-nanosecond units

struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48);

struct VIDEOINFOHEADER2 {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    DWORD dwInterlaceFlags;
    DWORD dwCopyProtectFlags;
    DWORD dwPictAspectRatioX;
    DWORD dwPictAspectRatioY;
    DWORD dwControlFlags;
    DWORD dwReserved2;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER2) == 112);
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == 72);

// Frees the format block (and pUnk) and zeroes cbFormat, pbFormat and pUnk; the rest stays.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// FreeMediaType and then frees the structure itself (task memory); null is ignored.
void DeleteMediaType(AM_MEDIA_TYPE* mt);
// A deep copy into *dst (whose old contents are not freed). E_OUTOFMEMORY on failure.
HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src);
// A new deep copy in task memory (for DeleteMediaType), null on failure.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src);

namespace tvx::dshow {

// An owned media type for the layer's own code.
class MediaType {
public:
    MediaType();
    explicit MediaType(const AM_MEDIA_TYPE& mt);
    MediaType(const MediaType& o);
    MediaType(MediaType&& o) noexcept;
    MediaType& operator=(MediaType o) noexcept;
    ~MediaType();

    const AM_MEDIA_TYPE& get() const { return mt_; }
    AM_MEDIA_TYPE& get() { return mt_; }
    const AM_MEDIA_TYPE* operator->() const { return &mt_; }
    // The VIDEOINFOHEADER, or null when the format is not FORMAT_VideoInfo of at least 88 bytes.
    const VIDEOINFOHEADER* video_info() const;
    VIDEOINFOHEADER* video_info();
    // Frees what it holds and becomes empty (all zero).
    void clear();

private:
    AM_MEDIA_TYPE mt_;
};

// Bits per pixel and sample size of the uncompressed video subtypes the platform produces:
// YUY2 16, YV12 12, RGB24 24, RGB32 32; 0 for others.
int subtype_bit_count(const GUID& subtype);
// Bytes of one frame of that subtype and size, rows unpadded (the layer's widths are
// multiples of 4); 0 for an unknown subtype or a size that is not positive.
long frame_bytes(const GUID& subtype, long width, long height);
// A complete video media type (FORMAT_VideoInfo) of an uncompressed subtype, with the header
// and sample size computed from the size, and 25 frames a second unless told otherwise.
MediaType make_video_type(const GUID& subtype, long width, long height, REFERENCE_TIME frame_time = 400000);
// Whether candidate fits pattern: every GUID of pattern that is not GUID_NULL equals the
// candidate's (a null pattern fits everything).
bool media_type_fits(const AM_MEDIA_TYPE* pattern, const AM_MEDIA_TYPE& candidate);
// The subtype's short name ("YUY2", "RGB24"), or "unknown".
const char* subtype_name(const GUID& subtype);

} // namespace tvx::dshow
