/*
 * Writes an AVI clip through the Video for Windows AVIFile calls. create() opens the file. The
 * video stream is made on the first set_compression() or add_frame(), with that frame's size and
 * depth, and a compressed stream wrapped round it takes every frame: with the codec chosen by
 * set_compression(), or as uncompressed DIBs when none was chosen. Each frame is written as a key
 * frame at next_frame, which skip_frames() can move on to leave gaps. Once a stream, format or
 * write call fails, failed is set and every later writing call answers AVIERR_ERROR; close()
 * releases the streams and the file and frees the writer.
 */
#include "engine/recording/aviwriter.h"
#include "platform/win32/dib.h"

#include <new>

namespace {

// A DIB section's header (with biSizeImage filled in) and pixels; false for anything else.
bool read_bitmap(HBITMAP bitmap, DIBSECTION& dib) {
    if (bitmap == nullptr) return false;
    // GetObject fills a DIBSECTION only for a DIB section; other bitmaps return fewer bytes and
    // are refused.
    if (GetObject(bitmap, sizeof(DIBSECTION), &dib) != int(sizeof(DIBSECTION))) return false;
    BITMAPINFOHEADER& h = dib.dsBmih;
    // A BI_RGB header may leave the image size at 0; it is computed here so that the frame's write
    // size and the stream's buffer size are right.
    if (h.biSizeImage == 0 && h.biCompression == BI_RGB) h.biSizeImage = DWORD(tvx::win32::dib_image_size(h));
    return dib.dsBm.bmBits != nullptr;
}

HRESULT fail(aviwriter_t* writer, HRESULT code) {
    writer->failed = true;
    return code;
}

HRESULT make_video_stream(aviwriter_t* writer, const BITMAPINFOHEADER& format) {
    // The stream is made once; later frames are held to its format by fits_stream.
    if (writer->video != nullptr) return AVIERR_OK;
    AVISTREAMINFOA info{};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = 0;
    // Rate over scale is 1000 / period frames per second, so a period of 40 gives 25.
    info.dwScale = DWORD(writer->period);
    info.dwRate = 1000;
    info.dwSuggestedBufferSize = format.biSizeImage;
    info.rcFrame = {0, 0, format.biWidth, format.biHeight};
    HRESULT result = AVIFileCreateStreamA(writer->file, &writer->video, &info);
    if (result != AVIERR_OK) return fail(writer, result);
    writer->format = format;
    return AVIERR_OK;
}

// A frame of another size or depth would be stored under the stream's format and corrupt the clip.
bool fits_stream(const aviwriter_t* writer, const BITMAPINFOHEADER& frame) {
    return writer->video == nullptr ||
           (frame.biWidth == writer->format.biWidth && frame.biHeight == writer->format.biHeight &&
            frame.biBitCount == writer->format.biBitCount &&
            frame.biCompression == writer->format.biCompression);
}

HRESULT set_stream_format(aviwriter_t* writer, BITMAPINFOHEADER& format) {
    // The format is the header plus a 4-byte palette entry for each colour used; for example, 40 +
    // 4 * 256 = 1064 bytes.
    HRESULT result =
        AVIStreamSetFormat(writer->compressed, 0, &format, LONG(format.biSize + 4 * format.biClrUsed));
    return result == AVIERR_OK ? AVIERR_OK : fail(writer, result);
}

HRESULT make_compressed_stream(aviwriter_t* writer, AVICOMPRESSOPTIONS* options) {
    HRESULT result = AVIMakeCompressedStream(&writer->compressed, writer->video, options, nullptr);
    return result == AVIERR_OK ? AVIERR_OK : fail(writer, result);
}

} // namespace

aviwriter_t* aviwriter_t::create(const char* path, LONG period) {
    // Each writer takes its own AVIFileInit, balanced by AVIFileExit here on failure or later in
    // close().
    AVIFileInit();
    PAVIFILE file = nullptr;
    // A period of 0 or less is refused, as the period becomes the stream's scale.
    if (path == nullptr || period <= 0 ||
        AVIFileOpenA(&file, path, OF_WRITE | OF_CREATE, nullptr) != AVIERR_OK) {
        AVIFileExit();
        return nullptr;
    }
    auto* writer = new (std::nothrow) aviwriter_t{file, period, nullptr, nullptr, 0, false, {}};
    if (writer == nullptr) {
        AVIFileRelease(file);
        AVIFileExit();
    }
    return writer;
}

HRESULT aviwriter_t::close(aviwriter_t* writer) {
    if (writer == nullptr) return AVIERR_BADHANDLE;
    // The compressed stream is released before the video stream it was made from, and the file
    // last.
    if (writer->compressed != nullptr) AVIStreamRelease(writer->compressed);
    if (writer->video != nullptr) AVIStreamRelease(writer->video);
    if (writer->file != nullptr) AVIFileRelease(writer->file);
    AVIFileExit();
    delete writer;
    return AVIERR_OK;
}

void aviwriter_closer::operator()(aviwriter_t* writer) const {
    aviwriter_t::close(writer);
}

HRESULT aviwriter_t::set_compression(aviwriter_t* writer, HBITMAP bitmap, AVICOMPRESSOPTIONS* options) {
    if (writer == nullptr) return AVIERR_BADHANDLE;
    DIBSECTION dib;
    if (!read_bitmap(bitmap, dib)) return AVIERR_BADPARAM;
    return set_compression(writer, &dib.dsBmih, options);
}

HRESULT aviwriter_t::set_compression(aviwriter_t* writer, const BITMAPINFOHEADER* format,
                                     AVICOMPRESSOPTIONS* options) {
    if (writer == nullptr) return AVIERR_BADHANDLE;
    if (format == nullptr || options == nullptr) return AVIERR_BADPARAM;
    if (writer->failed) return AVIERR_ERROR;
    // Compression can be chosen only before the compressed stream exists, that is, before the
    // first frame.
    if (writer->compressed != nullptr) return AVIERR_COMPRESSOR;

    BITMAPINFOHEADER input = *format;
    if (HRESULT r = make_video_stream(writer, input); r != AVIERR_OK) return r;
    if (HRESULT r = make_compressed_stream(writer, options); r != AVIERR_OK) return r;
    // The options' buffers are freed once the stream is made; an earlier failure leaves them to
    // the caller.
    AVISaveOptionsFree(1, &options);
    return set_stream_format(writer, input);
}

HRESULT aviwriter_t::add_frame(aviwriter_t* writer, HBITMAP bitmap) {
    if (writer == nullptr) return AVIERR_BADHANDLE;
    DIBSECTION dib;
    if (!read_bitmap(bitmap, dib)) return AVIERR_BADPARAM;
    return add_frame(writer, &dib.dsBmih, dib.dsBm.bmBits);
}

HRESULT aviwriter_t::add_frame(aviwriter_t* writer, const BITMAPINFOHEADER* format, const void* bits) {
    if (writer == nullptr) return AVIERR_BADHANDLE;
    if (format == nullptr || bits == nullptr) return AVIERR_BADPARAM;
    if (writer->failed) return AVIERR_ERROR;

    BITMAPINFOHEADER input = *format;
    // A mismatched frame is refused without setting failed, so later frames can still be written.
    if (!fits_stream(writer, input)) return AVIERR_BADFORMAT;
    if (HRESULT r = make_video_stream(writer, input); r != AVIERR_OK) return r;
    if (writer->compressed == nullptr) {
        AVICOMPRESSOPTIONS uncompressed{};
        uncompressed.fccHandler = comptypeDIB;
        if (HRESULT r = make_compressed_stream(writer, &uncompressed); r != AVIERR_OK) return r;
        if (HRESULT r = set_stream_format(writer, input); r != AVIERR_OK) return r;
    }

    // Each frame is written as one sample of biSizeImage bytes at next_frame, marked as a key
    // frame.
    HRESULT result = AVIStreamWrite(writer->compressed, LONG(writer->next_frame), 1, const_cast<void*>(bits),
                                    LONG(input.biSizeImage), AVIIF_KEYFRAME, nullptr, nullptr);
    if (result != AVIERR_OK) return fail(writer, result);
    ++writer->next_frame;
    return AVIERR_OK;
}

HRESULT aviwriter_t::write_data(aviwriter_t* writer, DWORD ckid, const void* data, LONG size) {
    if (writer == nullptr) return AVIERR_BADHANDLE;
    if (writer->failed) return AVIERR_ERROR;
    HRESULT result = AVIFileWriteData(writer->file, ckid, const_cast<void*>(data), size);
    return result == AVIERR_OK ? AVIERR_OK : fail(writer, result);
}

HRESULT aviwriter_t::skip_frames(aviwriter_t* writer, DWORD n) {
    if (writer == nullptr) return AVIERR_BADHANDLE;
    if (writer->failed) return AVIERR_ERROR;
    // The video stream must exist. With next_frame 10 and n 3, the next frame lands at 13, leaving
    // 10 to 12 empty.
    if (writer->video == nullptr) return AVIERR_BADHANDLE;
    writer->next_frame += n;
    return AVIERR_OK;
}
