#pragma once
// The byte layout of the AVI files this layer writes: RIFF chunks with little-endian sizes, headers of
// fixed size, and the idx1 index whose offsets count from the "movi" four-character code.

#include "platform/win32/types.h"

// Index entry flag of a key frame; codecs report it for each frame they store whole.
#define AVIIF_KEYFRAME 0x00000010

#define AVIF_HASINDEX 0x00000010
#define AVIF_MUSTUSEINDEX 0x00000020
#define AVIF_ISINTERLEAVED 0x00000100

struct MainAVIHeader {
    DWORD dwMicroSecPerFrame;
    DWORD dwMaxBytesPerSec;
    DWORD dwPaddingGranularity;
    DWORD dwFlags; // AVIF_*
    DWORD dwTotalFrames;
    DWORD dwInitialFrames;
    DWORD dwStreams;
    DWORD dwSuggestedBufferSize;
    DWORD dwWidth;
    DWORD dwHeight;
    DWORD dwReserved[4];
};
static_assert(sizeof(MainAVIHeader) == 56);

struct AVIStreamHeader {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwInitialFrames;
    DWORD dwScale;
    DWORD dwRate; // samples per second = dwRate / dwScale
    DWORD dwStart;
    DWORD dwLength; // in samples: frames and empty slots
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    struct {
        std::int16_t left, top, right, bottom;
    } rcFrame;
};
static_assert(sizeof(AVIStreamHeader) == 56);

struct AVIINDEXENTRY {
    DWORD ckid;
    DWORD dwFlags;       // AVIIF_KEYFRAME (0x10) for a key frame; 0 for an empty slot
    DWORD dwChunkOffset; // of the chunk header, from the "movi" code
    DWORD dwChunkLength; // data bytes, 0 for an empty slot
};
static_assert(sizeof(AVIINDEXENTRY) == 16);

namespace tvx::vfw {

// Offset of the "movi" list in every file this layer writes; the headers before it are padded with JUNK
// so they can be rewritten in place as the clip grows.
constexpr DWORD movi_list_offset = 8192;
// The largest stream format (BITMAPINFOHEADER and colour table) the headers hold.
constexpr DWORD max_format_size = 2048;

} // namespace tvx::vfw
