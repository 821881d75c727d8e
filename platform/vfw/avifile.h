#pragma once
// The AVIFile interface. Writing: an AVI file with one video stream, written directly or through a
// compressor stream that runs every frame through a codec of the compression manager (icm.h).
// Files are valid AVI after every frame written; releasing the file adds the index and completes it.
// Reading: any AVI file (AVI 1.0 or OpenDML, from this layer or another writer), its streams, and
// single video frames decoded by the compression manager's codecs into packed DIBs.

#include "platform/win32/types.h"

struct IAVIFile;
struct IAVIStream;
struct IGetFrame;
using PAVIFILE = IAVIFile*;
using PAVISTREAM = IAVIStream*;
using PGETFRAME = IGetFrame*;

constexpr DWORD streamtypeVIDEO = MAKEFOURCC('v', 'i', 'd', 's');
constexpr DWORD comptypeDIB = MAKEFOURCC('D', 'I', 'B', ' ');

#ifndef OF_READ
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_CREATE 0x1000
#endif

// Result codes: 0 for success, else one of these.
#define AVIERR_OK 0
#define AVIERR_UNSUPPORTED HRESULT(0x80044065)
#define AVIERR_BADFORMAT HRESULT(0x80044066)
#define AVIERR_MEMORY HRESULT(0x80044067)
#define AVIERR_INTERNAL HRESULT(0x80044068)
#define AVIERR_BADFLAGS HRESULT(0x80044069)
#define AVIERR_BADPARAM HRESULT(0x8004406A)
#define AVIERR_BADSIZE HRESULT(0x8004406B)
#define AVIERR_BADHANDLE HRESULT(0x8004406C)
#define AVIERR_FILEREAD HRESULT(0x8004406D)
#define AVIERR_FILEWRITE HRESULT(0x8004406E)
#define AVIERR_FILEOPEN HRESULT(0x8004406F)
#define AVIERR_COMPRESSOR HRESULT(0x80044070)
#define AVIERR_NOCOMPRESSOR HRESULT(0x80044071)
#define AVIERR_READONLY HRESULT(0x80044072)
#define AVIERR_NODATA HRESULT(0x80044073)
#define AVIERR_BUFFERTOOSMALL HRESULT(0x80044074)
#define AVIERR_CANTCOMPRESS HRESULT(0x80044075)
#define AVIERR_USERABORT HRESULT(0x800440C6)
#define AVIERR_ERROR HRESULT(0x800440C7)

struct AVISTREAMINFOA {
    DWORD fccType; // streamtypeVIDEO
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale; // a sample lasts dwScale / dwRate seconds
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    char szName[64];
};
static_assert(sizeof(AVISTREAMINFOA) == 140);

// The file as a whole, as AVIFileInfoA reports it; its size, 108 bytes, is part of the interface.
struct AVIFILEINFOA {
    DWORD dwMaxBytesPerSec;
    DWORD dwFlags; // AVIF_* of the main header
    DWORD dwCaps;  // AVIFILECAPS_*
    DWORD dwStreams;
    DWORD dwSuggestedBufferSize;
    DWORD dwWidth; // of the frames, from the main header
    DWORD dwHeight;
    DWORD dwScale; // a frame lasts dwScale / dwRate seconds
    DWORD dwRate;
    DWORD dwLength; // frames in the file
    DWORD dwEditCount;
    char szFileType[64];
};
static_assert(sizeof(AVIFILEINFOA) == 108);

#define AVIFILECAPS_CANREAD 0x00000001
#define AVIFILECAPS_CANWRITE 0x00000002

#define AVICOMPRESSF_VALID 0x00000008

struct AVICOMPRESSOPTIONS {
    DWORD fccType;    // ICTYPE_VIDEO or 0
    DWORD fccHandler; // the codec; 0 and "DIB " store frames uncompressed
    DWORD dwKeyFrameEvery;
    DWORD dwQuality;
    DWORD dwBytesPerSecond;
    DWORD dwFlags;
    LPVOID lpFormat;
    DWORD cbFormat;
    LPVOID lpParms; // the codec's state (ICM_SETSTATE) or null for the codec's own settings
    DWORD cbParms;
    DWORD dwInterleaveEvery;
};

// Counted initialisation of the library; each AVIFileInit is paired with one AVIFileExit.
void AVIFileInit();
void AVIFileExit();

// Opens a file. Mode OF_WRITE | OF_CREATE creates it or replaces an existing one; mode OF_READ opens an
// existing AVI file read-only (sharing flags are accepted and have no effect). The path is narrow (code
// page 1251, "\" or "/" as separator); handler must be null. Reading fails with AVIERR_FILEOPEN when
// the file cannot be opened, AVIERR_BADFORMAT when it is not AVI, its headers are damaged or its frames
// are larger than 8192 pixels a side or 4096 x 4096 pixels in all.
HRESULT AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode, const void* handler);
// Copies up to size bytes of the file's description.
HRESULT AVIFileInfoA(PAVIFILE file, AVIFILEINFOA* info, LONG size);
// The index'th stream of the type (streamtypeVIDEO, or 0 for any) of a file open for reading; the
// stream holds a reference to the file. AVIERR_NODATA when there is no such stream.
HRESULT AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD fccType, LONG index);
// A read stream's first position and its length in samples, the empty slots counted; -1 for no
// stream or one open for writing. Positions run from start to start + length - 1 (a start so large
// that they would pass the largest LONG is lowered).
LONG AVIStreamStart(PAVISTREAM stream);
LONG AVIStreamLength(PAVISTREAM stream);
// The stream's format (a video stream's BITMAPINFOHEADER and what follows it). With format null,
// *size receives the format's size; else up to *size bytes are copied and *size is set to the count.
HRESULT AVIStreamReadFormat(PAVISTREAM stream, LONG pos, LPVOID format, LONG* size);
// A frame decompressor on a video stream, through the compression manager's codec for the stream's
// format; it holds a reference to the stream. wanted null asks for 24-bit BI_RGB bottom-up frames of
// the stream's size; otherwise a BI_RGB format of that size that the codec gives. Null when no codec
// decodes the stream into that format.
PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, const BITMAPINFOHEADER* wanted);
// The frame at a stream position as one packed DIB: its BITMAPINFOHEADER (biSizeImage filled in),
// then the pixels. An empty slot gives the frame before it. Null when the position is outside the
// stream, the sample cannot be read or the codec fails. The memory belongs to the decompressor and
// holds until its next call.
LPVOID AVIStreamGetFrame(PGETFRAME frames, LONG pos);
HRESULT AVIStreamGetFrameClose(PGETFRAME frames);
// Where the decompressor puts the pixels of the frames it hands out from now on: bits, a buffer that
// holds one frame of format (null: the decompressor's own format), which must be the one it gives;
// bits null gives it back its own memory. The frames AVIStreamGetFrame returns are then only their
// BITMAPINFOHEADER, their pixels being at bits. A frame that fails leaves bits untouched. The
// rectangle (x, y, dx, dy) must be the whole frame, as (0, 0, -1, -1) says. AVIERR_BADFORMAT for a
// format or rectangle the decompressor does not give.
HRESULT IGetFrame_SetFormat(PGETFRAME frames, const BITMAPINFOHEADER* format, LPVOID bits, int x, int y,
                            int dx, int dy);

// Adds the file's one video stream; AVIERR_UNSUPPORTED for a second stream or another type,
// AVIERR_READONLY on a file open for reading.
HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOA* info);
// Makes a compressor stream over source with the codec of the options; AVIERR_NOCOMPRESSOR when no such
// codec is installed. The compressor stream holds its own reference to source.
HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, AVICOMPRESSOPTIONS* options,
                                const void* handler);
// Sets the stream's format at position 0, once. On a compressor stream the format is the frames' input
// format (a bottom-up BITMAPINFOHEADER, plus colour table); the codec must accept it (AVIERR_BADFORMAT
// otherwise) and its output format becomes the file stream's.
HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG pos, LPVOID format, LONG size);
// Writes one sample at position start, which must not lie before the stream's end: the positions between
// stay as empty slots (a reader shows the frame before them). On a compressor stream size must be the
// input format's image size. A clip that outgrows one RIFF of the AVI 1.0 size (1 GiB) goes on in OpenDML
// segments. AVIERR_FILEWRITE when the disk refuses the frame or the clip has filled its last segment
// (about 256 GiB); the file then keeps every frame written before. A codec's failure gives
// AVIERR_COMPRESSOR, its fault AVIERR_INTERNAL.
HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG size, DWORD flags,
                       LONG* samples_written, LONG* bytes_written);
// Stores size bytes of the caller's own as a chunk of id ckid in the file, in the "movi" list ahead of
// the samples, where readers that do not know the id (a "JUNK" chunk, for one) skip it. Only before the
// file's first sample: AVIERR_UNSUPPORTED after it. AVIERR_FILEWRITE when the disk refuses it.
HRESULT AVIFileWriteData(PAVIFILE file, DWORD ckid, LPVOID data, LONG size);
// Drop one reference; return the references left.
ULONG AVIStreamRelease(PAVISTREAM stream);
// The last reference to the file (streams hold one each) closes it; a file being written gets its
// index and is completed on disk.
ULONG AVIFileRelease(PAVIFILE file);
// Clears the format and parameter blocks of count options records. Nothing in this layer allocates such
// blocks, so they belong to the caller and are left to it.
HRESULT AVISaveOptionsFree(int count, AVICOMPRESSOPTIONS** options);
