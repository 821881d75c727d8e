/*
 * Manages AM_MEDIA_TYPE structures whose format block and pUnk belong to the structure, and
 * MediaType wraps one such structure as a value type. Every copy goes through CopyMediaType and
 * every release through FreeMediaType. Helpers size frames of four uncompressed subtypes, build a
 * complete FORMAT_VideoInfo type, match types against a pattern and name subtypes.
 */
#include "platform/dshow/media_type.h"

#include "platform/com/task_memory.h"

#include <cstring>
#include <utility>

void FreeMediaType(AM_MEDIA_TYPE& mt) {
    // Each field is released only when set, and all three are nulled afterward, so a zeroed
    // structure frees to nothing and a second call is harmless.
    if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk) mt.pUnk->Release();
    mt.cbFormat = 0;
    mt.pbFormat = nullptr;
    mt.pUnk = nullptr;
}

void DeleteMediaType(AM_MEDIA_TYPE* mt) {
    if (!mt) return;
    FreeMediaType(*mt);
    CoTaskMemFree(mt);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src) {
    if (!dst || !src) return E_POINTER;
    *dst = *src;
    if (src->cbFormat && src->pbFormat) {
        dst->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
        if (!dst->pbFormat) {
            dst->cbFormat = 0;
            // pUnk is nulled so that freeing dst after this failure does not release a reference
            // it never took.
            dst->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(dst->pbFormat, src->pbFormat, src->cbFormat);
    } else {
        // A size without a block, or a block without a size, copies as no block at all.
        dst->cbFormat = 0;
        dst->pbFormat = nullptr;
    }
    if (dst->pUnk) dst->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src) {
    if (!src) return nullptr;
    auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!mt) return nullptr;
    if (FAILED(CopyMediaType(mt, src))) {
        CoTaskMemFree(mt);
        return nullptr;
    }
    return mt;
}

namespace tvx::dshow {

MediaType::MediaType() {
    std::memset(&mt_, 0, sizeof mt_);
}
MediaType::MediaType(const AM_MEDIA_TYPE& mt) : MediaType() {
    // Zeroing on failure leaves the object empty instead of holding src's GUIDs without their
    // format block.
    if (FAILED(CopyMediaType(&mt_, &mt))) std::memset(&mt_, 0, sizeof mt_);
}
MediaType::MediaType(const MediaType& o) : MediaType(o.mt_) {}
MediaType::MediaType(MediaType&& o) noexcept : MediaType() {
    // Swapping with a freshly zeroed structure leaves o empty, so its destructor frees nothing.
    std::swap(mt_, o.mt_);
}
MediaType& MediaType::operator=(MediaType o) noexcept {
    // o is already a copy or a moved value; after the swap it holds the old contents, which its
    // destructor frees.
    std::swap(mt_, o.mt_);
    return *this;
}
MediaType::~MediaType() {
    FreeMediaType(mt_);
}

void MediaType::clear() {
    FreeMediaType(mt_);
    std::memset(&mt_, 0, sizeof mt_);
}

const VIDEOINFOHEADER* MediaType::video_info() const {
    if (mt_.formattype != FORMAT_VideoInfo || !mt_.pbFormat || mt_.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt_.pbFormat);
}
VIDEOINFOHEADER* MediaType::video_info() {
    return const_cast<VIDEOINFOHEADER*>(static_cast<const MediaType*>(this)->video_info());
}

int subtype_bit_count(const GUID& subtype) {
    if (subtype == MEDIASUBTYPE_YUY2) return 16;
    if (subtype == MEDIASUBTYPE_YV12) return 12;
    if (subtype == MEDIASUBTYPE_RGB24) return 24;
    if (subtype == MEDIASUBTYPE_RGB32) return 32;
    return 0;
}

long frame_bytes(const GUID& subtype, long width, long height) {
    int bits = subtype_bit_count(subtype);
    if (!bits || width <= 0 || height <= 0) return 0;
    // YV12 is a full-size luma plane plus two quarter-size chroma planes: 640x480 gives 307200 + 2
    // * 76800 = 460800 bytes.
    if (subtype == MEDIASUBTYPE_YV12) return width * height + 2 * ((width / 2) * (height / 2));
    // 640x480 YUY2 gives 640 * 480 * 16 / 8 = 614400 bytes.
    return width * height * bits / 8;
}

MediaType make_video_type(const GUID& subtype, long width, long height, REFERENCE_TIME frame_time) {
    MediaType t;
    AM_MEDIA_TYPE& mt = t.get();
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    mt.bFixedSizeSamples = TRUE;
    mt.bTemporalCompression = FALSE;
    mt.lSampleSize = static_cast<ULONG>(frame_bytes(subtype, width, height));
    mt.formattype = FORMAT_VideoInfo;
    mt.cbFormat = sizeof(VIDEOINFOHEADER);
    mt.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
    std::memset(vih, 0, sizeof *vih);
    vih->AvgTimePerFrame = frame_time;
    // Frame bytes times 8 bits times 10,000,000 units a second, over the frame time: 614400 bytes
    // at 400000 gives 122,880,000. The 64-bit product avoids overflow, and a zero frame time gives
    // 0 instead of dividing.
    vih->dwBitRate = frame_time ? static_cast<DWORD>(mt.lSampleSize * 8ull * 10000000ull / frame_time) : 0;
    BITMAPINFOHEADER& h = vih->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(subtype_bit_count(subtype));
    DWORD fourcc = subtype_fourcc(subtype);
    h.biCompression = fourcc ? fourcc : BI_RGB;
    h.biSizeImage = mt.lSampleSize;
    return t;
}

bool media_type_fits(const AM_MEDIA_TYPE* pattern, const AM_MEDIA_TYPE& c) {
    if (!pattern) return true;
    // A GUID_NULL field in the pattern matches anything; only these three GUIDs are compared.
    if (pattern->majortype != GUID_NULL && pattern->majortype != c.majortype) return false;
    if (pattern->subtype != GUID_NULL && pattern->subtype != c.subtype) return false;
    if (pattern->formattype != GUID_NULL && pattern->formattype != c.formattype) return false;
    return true;
}

const char* subtype_name(const GUID& subtype) {
    if (subtype == MEDIASUBTYPE_YUY2) return "YUY2";
    if (subtype == MEDIASUBTYPE_YV12) return "YV12";
    if (subtype == MEDIASUBTYPE_RGB24) return "RGB24";
    if (subtype == MEDIASUBTYPE_RGB32) return "RGB32";
    return "unknown";
}

} // namespace tvx::dshow
