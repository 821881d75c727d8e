/*
 * AVIFrameUnpackT over the AVIFile library. The constructor and destructor pair AVIFileInit with
 * AVIFileExit. open takes the file, its first video stream and a frame decompressor after checking
 * the stream's frame size against the file's, and close releases them in reverse order. read_frame
 * tells the decompressor, once per destination buffer, to decode 24-bit frames straight into it,
 * then keeps the decoded frame's header.
 */
#include "preview/avi_frame_unpack.h"
#include "platform/win32/dib.h"

#include <cstring>
#include <vector>

namespace {

// The stream's frames must be exactly the size the file reports, which callers size their bitmaps by.
bool stream_matches_file(PAVISTREAM stream, const AVIFILEINFOA& info) {
    if (info.dwWidth == 0 || info.dwHeight == 0) return false;
    LONG size = 0;
    // The first call, with no buffer, only reports the format's size, which must hold at least a
    // BITMAPINFOHEADER.
    if (AVIStreamReadFormat(stream, 0, nullptr, &size) != AVIERR_OK || size < LONG(sizeof(BITMAPINFOHEADER)))
        return false;
    std::vector<BYTE> format(static_cast<std::size_t>(size));
    if (AVIStreamReadFormat(stream, 0, format.data(), &size) != AVIERR_OK) return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, format.data(), sizeof(h));
    // A negative height marks a top-down frame; -480 still matches a file height of 480.
    LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    return h.biWidth == LONG(info.dwWidth) && height == LONG(info.dwHeight);
}

} // namespace

AVIFrameUnpackT::AVIFrameUnpackT()
    : file(nullptr), stream(nullptr), frames(nullptr), header{}, info{}, start(0), length(0) {
    AVIFileInit();
}

AVIFrameUnpackT::~AVIFrameUnpackT() {
    close();
    AVIFileExit();
}

bool AVIFrameUnpackT::open(const char* path) {
    close();
    if (path == nullptr || AVIFileOpenA(&file, path, OF_READ, nullptr) != AVIERR_OK) {
        file = nullptr;
        return false;
    }
    bool ok = AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == AVIERR_OK;
    if (ok) {
        start = AVIStreamStart(stream);
        length = AVIStreamLength(stream);
        ok = start != -1 && length != -1;
    }
    ok = ok && AVIFileInfoA(file, &info, sizeof(info)) == AVIERR_OK && stream_matches_file(stream, info);
    if (!ok) {
        close();
        return false;
    }
    // Null when no decompressor fits the stream; open still succeeds, and can_decode reports it.
    frames = AVIStreamGetFrameOpen(stream, nullptr);
    return true;
}

bool AVIFrameUnpackT::close() {
    if (frames != nullptr) AVIStreamGetFrameClose(frames);
    if (stream != nullptr) AVIStreamRelease(stream);
    if (file != nullptr) AVIFileRelease(file);
    frames = nullptr;
    // Cleared so that the first read after a reopen sets the format on the new decompressor.
    target = nullptr;
    stream = nullptr;
    file = nullptr;
    info = {};
    start = 0;
    length = 0;
    return true;
}

int AVIFrameUnpackT::frame_count() const {
    return file != nullptr ? int(length) : 0;
}

bool AVIFrameUnpackT::read_frame(int n, void* dest, std::size_t dest_size) {
    if (file == nullptr || frames == nullptr || dest == nullptr || n < 0 || n >= frame_count()) return false;
    // Only a frame laid out as the caller's bitmap is read, and never more than it holds; it is
    // decoded straight into the bitmap.
    BITMAPINFOHEADER wanted{};
    wanted.biSize = sizeof(wanted);
    wanted.biWidth = LONG(info.dwWidth);
    wanted.biHeight = LONG(info.dwHeight);
    wanted.biPlanes = 1;
    wanted.biBitCount = 24;
    wanted.biCompression = BI_RGB;
    const std::int64_t image = tvx::win32::dib_image_size(wanted);
    if (image == 0 || std::uint64_t(image) > dest_size) return false;
    // The format is set only when dest changes; the decompressor keeps writing into the last
    // buffer it was given.
    if (dest != target) {
        if (IGetFrame_SetFormat(frames, &wanted, dest, 0, 0, -1, -1) != AVIERR_OK) return false;
        target = dest;
    }
    auto* dib = static_cast<const BYTE*>(AVIStreamGetFrame(frames, start + n));
    if (dib == nullptr) return false;
    BITMAPINFOHEADER decoded;
    std::memcpy(&decoded, dib, sizeof(decoded));
    // A BI_RGB header may leave biSizeImage at 0; it is then filled with the computed size.
    if (decoded.biSizeImage == 0) decoded.biSizeImage = DWORD(image);
    header = decoded;
    return true;
}
