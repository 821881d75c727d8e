// The AVIFile calls of the read side: streams of a file open for reading and their frames.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/vfw/avi_frame_decoder.h"
#include "platform/vfw/avifile_objects.h"

namespace tvx::vfw {
namespace {

// One stream of a file open for reading, with its samples.
class read_stream final : public IAVIStream {
public:
    // Takes a reference on the file, released by the destructor, so the file and its input outlive
    // the stream; the stream member refers into that input's stream list, so it stays valid only
    // while that reference is held.
    read_stream(PAVIFILE file, const avi_stream& stream)
        : file(file), stream(stream), samples(file->in->samples(stream)) {
        ++file->refs;
    }
    ~read_stream() override { AVIFileRelease(file); }

    // A stream of a file open for reading refuses both format changes and samples.
    HRESULT set_format(LONG, const void*, LONG) override { return AVIERR_READONLY; }
    HRESULT write(LONG, const void*, LONG, DWORD) override { return AVIERR_READONLY; }

    // Kept low enough for every position to fit a LONG.
    LONG start() const { return LONG(std::min<DWORD>(stream.header.dwStart, DWORD(INT32_MAX - length()))); }
    // Clamped to INT32_MAX so the LONG conversion cannot wrap; start() subtracts this length, so
    // with 100 samples a dwStart of 0x7FFFFFF0 becomes 2147483547 and the last position is
    // 2147483646.
    LONG length() const { return LONG(std::min<std::size_t>(samples.size(), std::size_t(INT32_MAX))); }

    PAVIFILE file;
    const avi_stream& stream;
    // The sample list that AVIStreamGetFrame indexes by position minus start().
    const std::vector<avi_sample> samples;
};

// A null or write-side stream gives null here, which is how the read calls below tell them apart
// and answer -1 or AVIERR_BADHANDLE.
read_stream* reading(PAVISTREAM stream) {
    return dynamic_cast<read_stream*>(stream);
}

} // namespace
} // namespace tvx::vfw

// Owns the decoder; the stream's reference is dropped by AVIStreamGetFrameClose.
struct IGetFrame {
    tvx::vfw::read_stream* stream; // holds a reference
    std::unique_ptr<tvx::vfw::frame_decoder> decoder;
};

using tvx::vfw::read_stream;

// The whole record is built first and only min(size, 108) bytes are copied, so a shorter record
// gets a prefix and size 0 copies nothing but still succeeds.
HRESULT AVIFileInfoA(PAVIFILE file, AVIFILEINFOA* info, LONG size) {
    if (file == nullptr) return AVIERR_BADHANDLE;
    if (info == nullptr || size < 0) return AVIERR_BADPARAM;
    AVIFILEINFOA out{};
    if (file->in) {
        const MainAVIHeader& h = file->in->main_header();
        out.dwMaxBytesPerSec = h.dwMaxBytesPerSec;
        out.dwFlags = h.dwFlags;
        out.dwCaps = AVIFILECAPS_CANREAD;
        out.dwStreams = DWORD(file->in->streams().size());
        out.dwSuggestedBufferSize = h.dwSuggestedBufferSize;
        out.dwWidth = h.dwWidth;
        out.dwHeight = h.dwHeight;
        // Microseconds per frame over a rate of 1000000: 40000 gives 40000 / 1000000 = 1/25 s a
        // frame.
        out.dwScale = h.dwMicroSecPerFrame;
        out.dwRate = 1000000;
        out.dwLength = file->in->total_frames();
        // The record was zero-filled, so copying at most 63 bytes keeps the last byte a
        // terminator.
        std::strncpy(out.szFileType, "AVI", sizeof(out.szFileType) - 1);
    } else {
        // A file being written reports only its caps and stream count; every other field stays
        // zero.
        out.dwCaps = AVIFILECAPS_CANWRITE;
        out.dwStreams = file->has_stream ? 1 : 0;
        std::strncpy(out.szFileType, "AVI", sizeof(out.szFileType) - 1);
    }
    std::memcpy(info, &out, std::min<std::size_t>(std::size_t(size), sizeof(out)));
    return AVIERR_OK;
}

HRESULT AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD fccType, LONG index) {
    // Cleared first, so every failing path leaves the caller a null stream.
    if (stream != nullptr) *stream = nullptr;
    if (file == nullptr) return AVIERR_BADHANDLE;
    if (stream == nullptr || index < 0) return AVIERR_BADPARAM;
    if (!file->in) return AVIERR_NODATA;
    LONG seen = 0;
    for (const tvx::vfw::avi_stream& s : file->in->streams()) {
        if (fccType != 0 && s.header.fccType != fccType) continue;
        // Only streams of the type are counted: with streamtypeVIDEO and index 1, the second video
        // stream is returned, and streams of other types are skipped.
        if (seen++ == index) {
            // Both the allocation and the sample list the constructor fetches can throw bad_alloc.
            try {
                *stream = new read_stream(file, s);
            } catch (const std::bad_alloc&) {
                return AVIERR_MEMORY;
            }
            return AVIERR_OK;
        }
    }
    return AVIERR_NODATA;
}

LONG AVIStreamStart(PAVISTREAM stream) {
    read_stream* s = tvx::vfw::reading(stream);
    return s != nullptr ? s->start() : -1;
}

LONG AVIStreamLength(PAVISTREAM stream) {
    read_stream* s = tvx::vfw::reading(stream);
    return s != nullptr ? s->length() : -1;
}

// The position is ignored: a stream has one format.
HRESULT AVIStreamReadFormat(PAVISTREAM stream, LONG, LPVOID format, LONG* size) {
    read_stream* s = tvx::vfw::reading(stream);
    if (s == nullptr) return AVIERR_BADHANDLE;
    if (size == nullptr) return AVIERR_BADPARAM;
    const std::vector<BYTE>& stored = s->stream.format;
    if (format == nullptr) {
        *size = LONG(stored.size());
        return AVIERR_OK;
    }
    if (*size < 0) return AVIERR_BADPARAM;
    std::size_t n = std::min(stored.size(), std::size_t(*size));
    std::memcpy(format, stored.data(), n);
    *size = LONG(n);
    // A short buffer still receives the bytes that fit and *size says how many; a 40-byte buffer
    // for a 1064-byte format gets 40 and AVIERR_BUFFERTOOSMALL.
    return n < stored.size() ? AVIERR_BUFFERTOOSMALL : AVIERR_OK;
}

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, const BITMAPINFOHEADER* wanted) {
    read_stream* s = tvx::vfw::reading(stream);
    if (s == nullptr || s->stream.header.fccType != streamtypeVIDEO) return nullptr;
    std::unique_ptr<tvx::vfw::frame_decoder> decoder;
    try {
        decoder = tvx::vfw::frame_decoder::open(s->stream.format, s->stream.header.fccHandler, wanted);
    } catch (...) {
        return nullptr; // a codec that faults while starting decodes nothing
    }
    if (!decoder) return nullptr;
    // The reference is taken only after the decoder exists, so every failing path leaves the count
    // as it was.
    ++s->refs;
    return new IGetFrame{s, std::move(decoder)};
}

LPVOID AVIStreamGetFrame(PGETFRAME frames, LONG pos) {
    if (frames == nullptr) return nullptr;
    read_stream* s = frames->stream;
    // Computed in long long, so a pos near INT32_MIN minus a large start cannot overflow.
    long long index = (long long)pos - s->start();
    if (index < 0) return nullptr;
    try {
        const BYTE* dib = frames->decoder->frame(*s->file->in, s->stream, s->samples, std::size_t(index));
        // The interface hands out non-const memory; it stays the decoder's.
        return const_cast<BYTE*>(dib);
    } catch (...) {
        return nullptr; // no memory for the sample: no frame
    }
}

HRESULT IGetFrame_SetFormat(PGETFRAME frames, const BITMAPINFOHEADER* format, LPVOID bits, int x, int y,
                            int dx, int dy) {
    if (frames == nullptr) return AVIERR_BADHANDLE;
    const BITMAPINFOHEADER& given = frames->decoder->format();
    // Each size may be given as -1 or as the decoder's exact width or height; any offset fails.
    const bool whole =
        x == 0 && y == 0 && (dx == -1 || dx == given.biWidth) && (dy == -1 || dy == given.biHeight);
    if (!whole) return AVIERR_BADFORMAT;
    // Only compression, bit count and size are compared; other header fields are not checked.
    if (format != nullptr &&
        (format->biCompression != given.biCompression || format->biBitCount != given.biBitCount ||
         format->biWidth != given.biWidth || format->biHeight != given.biHeight))
        return AVIERR_BADFORMAT;
    // Reached only after every check, so a refused call keeps the previous target.
    frames->decoder->set_target(static_cast<BYTE*>(bits));
    return AVIERR_OK;
}

HRESULT AVIStreamGetFrameClose(PGETFRAME frames) {
    if (frames == nullptr) return AVIERR_BADHANDLE;
    // Saved before the delete frees the record; the stream is released after the decoder is
    // destroyed, so it and its file outlive it.
    read_stream* stream = frames->stream;
    delete frames;
    AVIStreamRelease(stream);
    return AVIERR_OK;
}
