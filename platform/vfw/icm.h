#pragma once
// The Video for Windows compression manager: the installed video codecs, opened by their four-character
// type and handler codes and driven by messages. Built in are "DIB " (uncompressed frames) and "MJPG"
// (Motion JPEG); both take bottom-up BI_RGB frames of 24 or 32 bits per pixel and decode to 24 bits by
// default. A fault raised inside a codec (a C++ exception) passes through these calls to the caller.

#include "platform/vfw/avi_layout.h"
#include "platform/win32/types.h"

struct HIC__;
using HIC = HIC__*;

constexpr DWORD ICTYPE_VIDEO = MAKEFOURCC('v', 'i', 'd', 'c');

// Description of one codec; its size, 568 bytes, is part of the interface.
struct ICINFO {
    DWORD dwSize;
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags; // VIDCF_*
    DWORD dwVersion;
    DWORD dwVersionICM;
    WCHAR szName[16];
    WCHAR szDescription[128];
    WCHAR szDriver[128]; // absolute path of the file that holds the codec
};
static_assert(sizeof(ICINFO) == 568);

// Codec capability flags (ICINFO dwFlags).
#define VIDCF_QUALITY 0x0001
#define VIDCF_CRUNCH 0x0002
#define VIDCF_TEMPORAL 0x0004
#define VIDCF_COMPRESSFRAMES 0x0008

// Open modes.
#define ICMODE_COMPRESS 1
#define ICMODE_DECOMPRESS 2
#define ICMODE_FASTDECOMPRESS 3
#define ICMODE_QUERY 4
#define ICMODE_FASTCOMPRESS 5

// Results of messages: ICERR_OK or a negative error.
#define ICERR_OK 0
#define ICERR_UNSUPPORTED -1
#define ICERR_BADFORMAT -2
#define ICERR_MEMORY -3
#define ICERR_INTERNAL -4
#define ICERR_BADFLAGS -5
#define ICERR_BADPARAM -6
#define ICERR_BADSIZE -7
#define ICERR_BADHANDLE -8
#define ICERR_ERROR -100

// Messages. Arguments are given per message as (first, second).
#define ICM_USER 0x4000
#define ICM_RESERVED 0x5000
// (buffer or null, size): with a null buffer the size of the codec's state; else copies it and returns
// the bytes written.
#define ICM_GETSTATE (ICM_RESERVED + 0)
// (state or null, size): takes a state from ICM_GETSTATE and returns the bytes used, 0 for a state it does
// not recognise (the codec keeps its own); a null state restores the defaults.
#define ICM_SETSTATE (ICM_RESERVED + 1)
// (owner window or ICMF_CONFIGURE_QUERY's -1, ICMF_CONFIGURE_QUERY or 0): the query answers ICERR_OK when the
// codec has a settings dialog; otherwise shows it modally and keeps the settings when it is confirmed.
#define ICM_CONFIGURE (ICM_RESERVED + 10)
// (owner window or -1, ICMF_ABOUT_QUERY or 0): the built-in codecs have no about box.
#define ICM_ABOUT (ICM_RESERVED + 11)
// (input BITMAPINFOHEADER*, output BITMAPINFOHEADER* or null): with a null output the size of the output
// format; else fills it and returns ICERR_OK.
#define ICM_COMPRESS_GET_FORMAT (ICM_USER + 4)
// (input, output): the largest size one compressed frame can take.
#define ICM_COMPRESS_GET_SIZE (ICM_USER + 5)
// (input, output or null): ICERR_OK when the codec can compress that input (into that output).
#define ICM_COMPRESS_QUERY (ICM_USER + 6)
#define ICM_COMPRESS_BEGIN (ICM_USER + 7)
#define ICM_COMPRESS (ICM_USER + 8) // (ICCOMPRESS*, its size)
#define ICM_COMPRESS_END (ICM_USER + 9)
#define ICM_DECOMPRESS_GET_FORMAT (ICM_USER + 10)
#define ICM_DECOMPRESS_QUERY (ICM_USER + 11)
#define ICM_DECOMPRESS_BEGIN (ICM_USER + 12)
#define ICM_DECOMPRESS (ICM_USER + 13) // (ICDECOMPRESS*, its size)
#define ICM_DECOMPRESS_END (ICM_USER + 14)

#define ICMF_CONFIGURE_QUERY 0x00000001
#define ICMF_ABOUT_QUERY 0x00000001

#define ICCOMPRESS_KEYFRAME 0x00000001
#define ICDECOMPRESS_NOTKEYFRAME 0x08000000

struct ICCOMPRESS {
    DWORD dwFlags;                // ICCOMPRESS_KEYFRAME asks for a key frame
    BITMAPINFOHEADER* lpbiOutput; // its biSizeImage receives the compressed size
    LPVOID lpOutput;              // at least ICM_COMPRESS_GET_SIZE bytes
    BITMAPINFOHEADER* lpbiInput;
    LPVOID lpInput;
    LPDWORD lpckid;    // may be null
    LPDWORD lpdwFlags; // may be null; receives AVIIF_KEYFRAME for a key frame
    LONG lFrameNum;
    DWORD dwFrameSize;
    DWORD dwQuality;
    BITMAPINFOHEADER* lpbiPrev;
    LPVOID lpPrev;
};

struct ICDECOMPRESS {
    DWORD dwFlags;               // ICDECOMPRESS_NOTKEYFRAME and others
    BITMAPINFOHEADER* lpbiInput; // its biSizeImage gives the bytes of lpInput
    LPVOID lpInput;
    BITMAPINFOHEADER* lpbiOutput;
    LPVOID lpOutput; // biSizeImage of the output format
    DWORD ckid;
};

// Describes the codec of the given type (ICTYPE_VIDEO, or 0 for any) at position handler (0, 1, 2 ...
// when handler is below 256) or with that handler code. FALSE when there is none.
BOOL ICInfo(DWORD fccType, DWORD fccHandler, ICINFO* info);
// Opens an instance of the codec with these codes (compared without regard to case); null when none
// is installed or it refuses the mode.
HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT mode);
// Closes an instance; ICERR_OK, or ICERR_BADHANDLE for null.
LRESULT ICClose(HIC hic);
// Copies up to size bytes of the instance's ICINFO; returns the bytes copied, 0 for null.
LRESULT ICGetInfo(HIC hic, ICINFO* info, DWORD size);
// Sends one message; ICERR_BADHANDLE for null, ICERR_UNSUPPORTED for a message the codec does not know.
LRESULT ICSendMessage(HIC hic, UINT msg, DWORD_PTR first, DWORD_PTR second);
// ICM_COMPRESS with these arguments.
DWORD ICCompress(HIC hic, DWORD flags, BITMAPINFOHEADER* lpbiOutput, LPVOID lpData,
                 BITMAPINFOHEADER* lpbiInput, LPVOID lpBits, LPDWORD lpckid, LPDWORD lpdwFlags,
                 LONG lFrameNum, DWORD dwFrameSize, DWORD dwQuality, BITMAPINFOHEADER* lpbiPrev,
                 LPVOID lpPrev);
// ICM_DECOMPRESS with these arguments.
DWORD ICDecompress(HIC hic, DWORD flags, BITMAPINFOHEADER* lpbiFormat, LPVOID lpData, BITMAPINFOHEADER* lpbi,
                   LPVOID lpBits);
