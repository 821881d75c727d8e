#pragma once
// Writes one AVI clip holding one video stream. Frames come from DIB-section bitmaps (or from a buffer
// in a format the codec takes) and pass through a
// compressor stream, so the codec chosen in the settings compresses them; the stream runs at one frame
// per `period` milliseconds, and slots can be left empty so the clip keeps real time.
//
// Every operation returns a Video for Windows result code (0 for success) and none throws. A failing
// platform call makes the writer refuse every later call with AVIERR_ERROR until it is closed; what was
// written before stays in the file.

#include "platform/vcl/wingdi.h"
#include "platform/vfw/avi_layout.h"
#include "platform/vfw/avifile.h"

#include <memory>

struct aviwriter_t {
    PAVIFILE file;
    LONG period;             // frame period in milliseconds
    PAVISTREAM video;        // the stream as stored; null until first needed
    PAVISTREAM compressed;   // the compressor stream every frame goes through; null until first needed
    DWORD next_frame;        // stream position of the next frame
    bool failed;             // set by any failing platform call
    BITMAPINFOHEADER format; // the frames' format, fixed by the bitmap that created the video stream

    // Opens (creating or replacing) the file at the narrow path; null when it cannot be opened.
    static aviwriter_t* create(const char* path, LONG period);
    // Releases the streams and the file, which completes the file on disk, and frees the writer.
    // AVIERR_BADHANDLE for no writer; 0 otherwise, also after a failure.
    static HRESULT close(aviwriter_t* writer);
    // Creates the streams with the bitmap's format and the codec of the options (their format and
    // parameter blocks stay the caller's). AVIERR_COMPRESSOR when the compressor stream exists already.
    static HRESULT set_compression(aviwriter_t* writer, HBITMAP bitmap, AVICOMPRESSOPTIONS* options);
    // Appends the bitmap's pixels as the frame at position next_frame; without set_compression first the
    // frames are stored uncompressed. The bitmap must keep the width, height and bit depth of the first
    // one: another gives AVIERR_BADFORMAT and writes nothing.
    static HRESULT add_frame(aviwriter_t* writer, HBITMAP bitmap);
    // The same two for frames held outside a bitmap, in a format the codec takes as input (a camera's
    // YUY2 or YV12 for Motion JPEG): format->biSizeImage bytes at bits make one frame.
    static HRESULT set_compression(aviwriter_t* writer, const BITMAPINFOHEADER* format,
                                   AVICOMPRESSOPTIONS* options);
    static HRESULT add_frame(aviwriter_t* writer, const BITMAPINFOHEADER* format, const void* bits);
    // Stores size bytes as a chunk of id ckid ahead of the frames, where readers that do not know the
    // id skip it (AVIFileWriteData); only before the first frame.
    static HRESULT write_data(aviwriter_t* writer, DWORD ckid, const void* data, LONG size);
    // Leaves n empty slots before the next frame; AVIERR_BADHANDLE before any stream exists.
    static HRESULT skip_frames(aviwriter_t* writer, DWORD n);
};

// Closes a writer that an error path leaves open, where nothing is left to tell of the result. The
// normal path hands the writer to close() itself (release()) and checks what it returns there.
struct aviwriter_closer {
    void operator()(aviwriter_t* writer) const;
};
using aviwriter_ptr = std::unique_ptr<aviwriter_t, aviwriter_closer>;
