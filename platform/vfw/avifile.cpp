/*
 * Implements the Video for Windows file calls on top of avi_input and avi_output. AVIFileOpenA
 * makes an IAVIFile for reading or for creating. AVIFileCreateStreamA gives it its one video
 * stream as a file_stream, and AVIMakeCompressedStream can wrap that stream in a compressor_stream
 * that runs each frame through a codec. AVIStreamSetFormat and AVIStreamWrite dispatch through the
 * stream's virtual set_format and write, so a compressed frame passes through file_stream into
 * avi_output. Lifetimes are counted in refs: each stream holds a reference on what it writes to,
 * and the last AVIFileRelease finishes a written file before deleting it.
 */
#include "platform/vfw/avifile.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/vfw/avifile_objects.h"
#include "platform/vfw/icm.h"
#include "platform/win32/dib.h"
#include "platform/win32/paths.h"

namespace tvx::vfw {
namespace {

// AVIFileInit raises this count and AVIFileExit lowers it, never below zero.
std::atomic<int> init_count{0};

// The stream as it is stored in the file.
class file_stream final : public IAVIStream {
public:
    // The reference keeps the file alive while the stream exists; the destructor gives it back.
    explicit file_stream(PAVIFILE file) : file(file) { ++file->refs; }
    ~file_stream() override { AVIFileRelease(file); }

    HRESULT set_format(LONG pos, const void* format, LONG size) override {
        // A format is taken only at position 0, and a negative size is rejected before the cast to
        // DWORD.
        if (pos != 0) return AVIERR_UNSUPPORTED;
        if (size < 0) return AVIERR_BADFORMAT;
        return file->out->set_format(format, DWORD(size));
    }
    HRESULT write(LONG pos, const void* data, LONG size, DWORD flags) override {
        if (size < 0) return AVIERR_BADSIZE;
        return file->out->write(pos, data, DWORD(size), flags);
    }
    void set_handler(DWORD handler) { file->out->set_handler(handler); }

private:
    PAVIFILE file;
};

// Runs every frame through a codec and hands the result to the stream below.
class compressor_stream final : public IAVIStream {
public:
    // The reference on target is released in the destructor after the codec is closed.
    compressor_stream(file_stream* target, HIC hic) : target(target), hic(hic) { ++target->refs; }
    ~compressor_stream() override {
        try {
            // COMPRESS_END is sent only after a successful BEGIN, and a codec that throws is
            // caught so that ICClose and the release still run.
            if (begun) ICSendMessage(hic, ICM_COMPRESS_END, 0, 0);
        } catch (...) {
            // a codec that faults while ending still gets closed below
        }
        ICClose(hic);
        AVIStreamRelease(target);
    }

    HRESULT set_format(LONG pos, const void* format, LONG size) override {
        if (pos != 0) return AVIERR_UNSUPPORTED;
        if (format == nullptr || size < LONG(sizeof(BITMAPINFOHEADER))) return AVIERR_BADFORMAT;
        if (!input.empty())
            return std::size_t(size) == input.size() && std::memcmp(input.data(), format, input.size()) == 0
                       ? AVIERR_OK
                       : AVIERR_UNSUPPORTED;
        try {
            return start(static_cast<const BYTE*>(format), std::size_t(size));
        } catch (...) {
            return AVIERR_INTERNAL;
        }
    }

    HRESULT write(LONG pos, const void* data, LONG size, DWORD flags) override {
        if (!begun) return AVIERR_BADFORMAT;
        if (data == nullptr) return AVIERR_BADPARAM;
        // Every frame must be exactly the uncompressed size that start computed.
        if (size < 0 || DWORD(size) != frame_bytes) return AVIERR_BADSIZE;
        BITMAPINFOHEADER* in = input_header();
        // The output header is restored before each call because ICCompress writes into it; its
        // biSizeImage is read below as the frame's size.
        std::memcpy(output_format.data(), output_template.data(), output_template.size());
        auto* out = reinterpret_cast<BITMAPINFOHEADER*>(output_format.data());
        DWORD ckid = 0;
        DWORD out_flags = 0;
        DWORD result;
        try {
            // The caller's AVIIF_KEYFRAME asks the codec for a key frame; frame_number counts only
            // frames that compressed.
            result = ICCompress(hic, (flags & AVIIF_KEYFRAME) != 0 ? ICCOMPRESS_KEYFRAME : 0, out,
                                buffer.data(), in, const_cast<void*>(data), &ckid, &out_flags, frame_number,
                                0, DWORD(-1), nullptr, nullptr);
        } catch (...) {
            return AVIERR_INTERNAL;
        }
        if (LRESULT(LONG(result)) != ICERR_OK || out->biSizeImage > buffer.size()) return AVIERR_COMPRESSOR;
        ++frame_number;
        // The codec's own flags decide whether the stored sample is marked as a key frame.
        return target->write(pos, buffer.data(), LONG(out->biSizeImage), out_flags & AVIIF_KEYFRAME);
    }

private:
    BITMAPINFOHEADER* input_header() { return reinterpret_cast<BITMAPINFOHEADER*>(input.data()); }

    HRESULT start(const BYTE* format, std::size_t size) {
        std::vector<BYTE> in(format, format + size);
        auto* ih = reinterpret_cast<BITMAPINFOHEADER*>(in.data());
        if (ICSendMessage(hic, ICM_COMPRESS_QUERY, DWORD_PTR(ih), 0) != ICERR_OK) return AVIERR_BADFORMAT;
        // BI_RGB frames may carry an image size of 0: the frames are still whole.
        frame_bytes = ih->biCompression == BI_RGB ? win32::dib_image_size(*ih) : ih->biSizeImage;
        if (frame_bytes == 0) return AVIERR_BADFORMAT;

        // With no output header, GET_FORMAT returns the size that the output format needs. The
        // bound matches what avi_output::set_format accepts.
        LRESULT out_size = ICSendMessage(hic, ICM_COMPRESS_GET_FORMAT, DWORD_PTR(ih), 0);
        if (out_size < LRESULT(sizeof(BITMAPINFOHEADER)) || out_size > LRESULT(max_format_size))
            return AVIERR_COMPRESSOR;
        std::vector<BYTE> out(std::size_t(out_size), 0);
        auto* oh = reinterpret_cast<BITMAPINFOHEADER*>(out.data());
        if (ICSendMessage(hic, ICM_COMPRESS_GET_FORMAT, DWORD_PTR(ih), DWORD_PTR(oh)) != ICERR_OK)
            return AVIERR_COMPRESSOR;
        // GET_SIZE gives the largest compressed frame, which sizes buffer; write rejects a frame
        // larger than that.
        LRESULT most = ICSendMessage(hic, ICM_COMPRESS_GET_SIZE, DWORD_PTR(ih), DWORD_PTR(oh));
        if (most <= 0) return AVIERR_COMPRESSOR;
        if (ICSendMessage(hic, ICM_COMPRESS_BEGIN, DWORD_PTR(ih), DWORD_PTR(oh)) != ICERR_OK)
            return AVIERR_COMPRESSOR;
        // begun is set right after BEGIN, so the destructor still ends compression if storing the
        // format fails below.
        begun = true;

        ICINFO info{};
        // The codec's fccHandler goes into strh before set_format writes the headers.
        ICGetInfo(hic, &info, sizeof(info));
        target->set_handler(info.fccHandler);
        HRESULT stored = target->set_format(0, out.data(), LONG(out.size()));
        if (stored != AVIERR_OK) return stored;
        // The input format is kept only once target has accepted the output, so a later call with
        // the same bytes returns AVIERR_OK without starting again.
        input = std::move(in);
        output_template = out;
        output_format = std::move(out);
        buffer.assign(std::size_t(most), 0);
        return AVIERR_OK;
    }

    file_stream* target;
    HIC hic;
    bool begun = false;
    std::vector<BYTE> input;
    std::vector<BYTE> output_template;
    std::vector<BYTE> output_format;
    std::vector<BYTE> buffer;
    DWORD frame_bytes = 0;
    LONG frame_number = 0;
};

} // namespace
} // namespace tvx::vfw

using tvx::vfw::compressor_stream;
using tvx::vfw::file_stream;

void AVIFileInit() {
    ++tvx::vfw::init_count;
}

void AVIFileExit() {
    int n = tvx::vfw::init_count.load();
    // A failed compare-exchange reloads n, and the loop stops at zero.
    while (n > 0 && !tvx::vfw::init_count.compare_exchange_weak(n, n - 1)) {
    }
}

HRESULT AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode, const void* handler) {
    if (file == nullptr) return AVIERR_BADPARAM;
    *file = nullptr;
    // *file is cleared first, so it is null after every failure.
    if (path == nullptr || handler != nullptr) return AVIERR_BADPARAM;
    HRESULT error = AVIERR_OK;
    try {
        std::unique_ptr<IAVIFile> made(new IAVIFile);
        // With no write flag the file is opened for reading; OF_WRITE or OF_READWRITE together
        // with OF_CREATE creates it. OF_WRITE alone and OF_CREATE alone are both unsupported.
        if ((mode & (OF_WRITE | OF_READWRITE | OF_CREATE)) == 0) {
            made->in = tvx::vfw::avi_input::open(tvx::win32::native_path(path), error);
        } else if ((mode & (OF_WRITE | OF_READWRITE)) != 0 && (mode & OF_CREATE) != 0) {
            made->out = tvx::vfw::avi_output::create(tvx::win32::native_path(path), error);
        } else {
            error = AVIERR_UNSUPPORTED;
        }
        // made is deleted here when neither side opened, and error carries the reason.
        if (!made->in && !made->out) return error;
        *file = made.release();
    } catch (const std::bad_alloc&) {
        return AVIERR_MEMORY; // headers larger than the memory left
    }
    return AVIERR_OK;
}

HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOA* info) {
    if (stream != nullptr) *stream = nullptr;
    if (file == nullptr) return AVIERR_BADHANDLE;
    if (stream == nullptr || info == nullptr) return AVIERR_BADPARAM;
    if (!file->out) return AVIERR_READONLY;
    // Only one video stream per file; a second call is unsupported.
    if (file->has_stream || info->fccType != streamtypeVIDEO) return AVIERR_UNSUPPORTED;
    file->out->set_stream(*info);
    file->has_stream = true;
    *stream = new file_stream(file);
    return AVIERR_OK;
}

HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, AVICOMPRESSOPTIONS* options,
                                const void* handler) {
    if (compressed != nullptr) *compressed = nullptr;
    if (compressed == nullptr || options == nullptr || handler != nullptr) return AVIERR_BADPARAM;
    // source must be the file_stream from AVIFileCreateStreamA, so another compressor_stream is
    // rejected.
    auto* target = dynamic_cast<file_stream*>(source);
    if (target == nullptr) return AVIERR_BADHANDLE;
    if (options->fccType != 0 && options->fccType != ICTYPE_VIDEO) return AVIERR_NOCOMPRESSOR;
    // With no codec named, comptypeDIB is used.
    DWORD codec = options->fccHandler != 0 ? options->fccHandler : comptypeDIB;
    HIC hic = nullptr;
    try {
        hic = ICOpen(ICTYPE_VIDEO, codec, ICMODE_COMPRESS);
        if (hic != nullptr && options->lpParms != nullptr && options->cbParms > 0)
            ICSendMessage(hic, ICM_SETSTATE, DWORD_PTR(options->lpParms), options->cbParms);
    } catch (...) {
        ICClose(hic);
        return AVIERR_INTERNAL;
    }
    if (hic == nullptr) return AVIERR_NOCOMPRESSOR;
    *compressed = new compressor_stream(target, hic);
    return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG pos, LPVOID format, LONG size) {
    if (stream == nullptr) return AVIERR_BADHANDLE;
    return stream->set_format(pos, format, size);
}

HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG size, DWORD flags,
                       LONG* samples_written, LONG* bytes_written) {
    if (samples_written != nullptr) *samples_written = 0;
    if (bytes_written != nullptr) *bytes_written = 0;
    if (stream == nullptr) return AVIERR_BADHANDLE;
    // Exactly one sample per call, at a position that is not negative.
    if (start < 0 || samples != 1) return AVIERR_BADPARAM;
    HRESULT result = stream->write(start, buffer, size, flags);
    if (result == AVIERR_OK) {
        if (samples_written != nullptr) *samples_written = 1;
        // bytes_written reports the caller's size, which through a compressor is the uncompressed
        // size.
        if (bytes_written != nullptr) *bytes_written = size;
    }
    return result;
}

HRESULT AVIFileWriteData(PAVIFILE file, DWORD ckid, LPVOID data, LONG size) {
    if (file == nullptr) return AVIERR_BADHANDLE;
    if (size < 0) return AVIERR_BADSIZE;
    return file->out->write_data(ckid, data, DWORD(size));
}

ULONG AVIStreamRelease(PAVISTREAM stream) {
    if (stream == nullptr) return 0;
    // At zero the stream is deleted, and its destructor releases the file or stream it held.
    ULONG left = --stream->refs;
    if (left == 0) delete stream;
    return left;
}

ULONG AVIFileRelease(PAVIFILE file) {
    if (file == nullptr) return 0;
    ULONG left = --file->refs;
    if (left == 0) {
        // The last release of a written file finishes it: indexes, final headers, sync and close.
        if (file->out) file->out->finish();
        delete file;
    }
    return left;
}

HRESULT AVISaveOptionsFree(int count, AVICOMPRESSOPTIONS** options) {
    if (count < 0 || (count > 0 && options == nullptr)) return AVIERR_BADPARAM;
    // Each non-null entry has its format and parameter pointers and sizes cleared; null entries
    // are skipped.
    for (int i = 0; i < count; ++i) {
        if (options[i] == nullptr) continue;
        options[i]->lpFormat = nullptr;
        options[i]->cbFormat = 0;
        options[i]->lpParms = nullptr;
        options[i]->cbParms = 0;
    }
    return AVIERR_OK;
}
