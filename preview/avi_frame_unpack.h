#pragma once
// AVIFrameUnpackT: single frames of one AVI clip, read through AVIFile and decoded by the compression
// manager into 24-bit bottom-up DIB pixels, straight into the caller's bitmap. It reads the
// clips aviwriter_t records and other AVI files whose video a codec here decodes; it never writes.
//
// Frames are numbered 0 to frame_count() - 1 from the stream's first position. A clip that opens but
// has no decoder for its video opens all the same (can_decode() tells), and then every read fails.
// User-interface thread only.

#include <cstddef>

#include "platform/vfw/avifile.h"

class AVIFrameUnpackT {
public:
    AVIFrameUnpackT();
    ~AVIFrameUnpackT();
    AVIFrameUnpackT(const AVIFrameUnpackT&) = delete;
    AVIFrameUnpackT& operator=(const AVIFrameUnpackT&) = delete;

    // Closes what was open, then opens the first video stream of the file at the narrow path. False,
    // leaving the reader closed, when the file cannot be opened, has no video stream, or its frames
    // are not of one positive size (the main header's and the stream's must agree).
    bool open(const char* path);
    // Releases the decompressor, the stream and the file, those that are held, in that order; true.
    bool close();
    // The frames of the open clip, empty slots counted; 0 while closed.
    int frame_count() const;
    // Whether the open clip's video can be decoded here.
    bool can_decode() const { return frames != nullptr; }
    // Decodes frame n and copies its pixels to dest, the lowest address of a bottom-up 24-bit bitmap
    // of info.dwWidth x info.dwHeight whose pixel memory holds dest_size bytes. False, with header
    // and dest untouched, when nothing is open, n is out of range, the frame cannot be decoded, or it
    // does not fit that bitmap.
    bool read_frame(int n, void* dest, std::size_t dest_size);

    PAVIFILE file;
    PAVISTREAM stream;
    PGETFRAME frames;
    BITMAPINFOHEADER header; // of the last frame read
    AVIFILEINFOA info;       // of the open file; all zero while closed
    LONG start;              // the stream's first position
    LONG length;             // the stream's length in samples

private:
    void* target = nullptr; // where the decompressor puts the pixels
};
