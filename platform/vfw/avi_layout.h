#pragma once
// The byte layout of the AVI files this layer writes: RIFF chunks with little-endian sizes, headers of
// fixed size, and the idx1 index whose offsets count from the "movi" four-character code. A clip that
// outgrows one RIFF of the AVI 1.0 size goes on in "AVIX" RIFFs under the OpenDML indexes; its first
// RIFF stays a complete AVI 1.0 file of the frames it holds.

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

// OpenDML: the super index in the stream's header ("indx") lists one standard index ("ix00") per RIFF
// segment; "dmlh" in LIST "odml" holds the clip's whole frame count.
#define AVI_INDEX_OF_INDEXES 0x00
#define AVI_INDEX_OF_CHUNKS 0x01

#pragma pack(push, 4)
struct AVISUPERINDEXHEADER { // follows the chunk's code and size
    WORD wLongsPerEntry;     // 4
    BYTE bIndexSubType;      // 0
    BYTE bIndexType;         // AVI_INDEX_OF_INDEXES
    DWORD nEntriesInUse;
    DWORD dwChunkId;
    DWORD dwReserved[3];
};
struct AVISUPERINDEXENTRY {
    ULONGLONG qwOffset; // of the standard index chunk's header, from the start of the file
    DWORD dwSize;       // of that chunk, header included
    DWORD dwDuration;   // samples it lists
};
struct AVISTDINDEXHEADER { // follows the chunk's code and size
    WORD wLongsPerEntry;   // 2
    BYTE bIndexSubType;    // 0
    BYTE bIndexType;       // AVI_INDEX_OF_CHUNKS
    DWORD nEntriesInUse;
    DWORD dwChunkId;
    ULONGLONG qwBaseOffset;
    DWORD dwReserved3;
};
struct AVISTDINDEXENTRY {
    DWORD dwOffset; // of the chunk's data, from qwBaseOffset
    DWORD dwSize;   // bit 31 set for a sample that is not a key frame
};
#pragma pack(pop)
static_assert(sizeof(AVISUPERINDEXHEADER) == 24 && sizeof(AVISUPERINDEXENTRY) == 16);
static_assert(sizeof(AVISTDINDEXHEADER) == 24 && sizeof(AVISTDINDEXENTRY) == 8);

namespace tvx::vfw {

// Offset of the "movi" list in every file this layer writes; the headers before it are padded with JUNK
// so they can be rewritten in place as the clip grows.
constexpr DWORD movi_list_offset = 8192;
// The largest stream format (BITMAPINFOHEADER and colour table) the headers hold.
constexpr DWORD max_format_size = 2048;
// RIFF segments a clip can have: the super index has room for this many standard indexes.
constexpr DWORD max_segments = 256;
// Bytes of "dmlh": the whole frame count and reserved words.
constexpr DWORD dmlh_size = 248;

} // namespace tvx::vfw
