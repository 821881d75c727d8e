// Frame compression and decompression through the codec object's open codec.

#include "platform/vfw/codec_driver.h"
#include "platform/win32/dib.h"
#include "platform/win32/global_memory.h"
#include "video/codec_calls.h"
#include "video/log.h"
#include "video/videocompress.h"

#include <cstdio>
#include <cstring>

using kolbrin::codec_message;
using kolbrin::log_message;

namespace {

// form must take five integers in this order: the size, the width, the height, the bit count, and
// 1 for BI_RGB or 0 otherwise.
void log_format(const char* form, LRESULT size, const BITMAPINFOHEADER& f) {
    char line[128];
    std::snprintf(line, sizeof line, form, int(size), int(f.biWidth), int(f.biHeight), int(f.biBitCount),
                  f.biCompression == BI_RGB ? 1 : 0);
    log_message(line);
}

} // namespace

std::uint32_t VIDEOCOMPRESS::frame_bytes(const BITMAPINFOHEADER& format) {
    // biSizeImage may be 0 for BI_RGB, and a codec may leave a row's padding out of it.
    return format.biCompression == BI_RGB ? tvx::win32::dib_image_size(format) : format.biSizeImage;
}

// Opens a second instance of the same driver, found again by its system number, in fast-decompress
// mode. It then asks for the output format that matches the compressed format and begins
// decompression. Any failure after the open releases the decoder, which leaves the object able to
// compress only.
bool VIDEOCOMPRESS::start_decoder() {
    if (!codecOpened) {
        log_message("open codec.decompress failed. codec is not opened");
        return false;
    }
    release_decoder(); // a second start begins afresh
    ICINFO info{};
    if (!ICInfo(ICTYPE_VIDEO, DWORD(codecIndex), &info)) {
        log_message("get ICInfo for indexed codec is failed");
        return false;
    }
    hicDecompress = ICOpen(info.fccType, info.fccHandler, ICMODE_FASTDECOMPRESS);
    if (!hicDecompress) {
        log_message("open a codec.decompress is failed");
        return false;
    }
    // The first query, with no output buffer, returns the size of the decompressed format. A size
    // smaller than a header leaves bihDecompressed null, and the check below reports that as a
    // failure.
    LRESULT size = codec_message(hicDecompress, ICM_DECOMPRESS_GET_FORMAT, bihCompressed);
    if (size >= LRESULT(sizeof(BITMAPINFOHEADER))) {
        hDecompressedFormat = GlobalAlloc(GHND, SIZE_T(size));
        bihDecompressed = static_cast<BITMAPINFOHEADER*>(GlobalLock(hDecompressedFormat));
    }
    log_format("dwFormatSize = %d, %d x %d x %d || %d", size, *bihCompressed);
    if (!bihDecompressed ||
        codec_message(hicDecompress, ICM_DECOMPRESS_GET_FORMAT, bihCompressed, bihDecompressed) != ICERR_OK) {
        log_message("get uncompressed frame format is failed");
        release_decoder();
        return false;
    }
    log_format("dec dwFormatSize = %d, %d x %d x %d || %d", size, *bihDecompressed);
    if (codec_message(hicDecompress, ICM_DECOMPRESS_BEGIN, bihCompressed, bihDecompressed) != ICERR_OK) {
        log_message("begin codec.decompress if failed");
        release_decoder();
        return false;
    }
    // Keeps a private copy of the compressedFormatSize bytes, because decompress rewrites its
    // image size for each frame and must leave bihCompressed, which compression uses, untouched.
    decodeFormat.assign(reinterpret_cast<const std::uint8_t*>(bihCompressed),
                        reinterpret_cast<const std::uint8_t*>(bihCompressed) + compressedFormatSize);
    decompressBegun = true;
    log_message("codec.decompress started");
    return true;
}

// Gives back each piece only if it is held, then resets every decoder field, so that both
// start_decoder and release_codec can call this repeatedly.
void VIDEOCOMPRESS::release_decoder() {
    if (decompressBegun) codec_message(hicDecompress, ICM_DECOMPRESS_END);
    if (hicDecompress) ICClose(hicDecompress);
    if (hDecompressedFormat) {
        GlobalUnlock(hDecompressedFormat);
        GlobalFree(hDecompressedFormat);
    }
    hicDecompress = nullptr;
    hDecompressedFormat = nullptr;
    bihDecompressed = nullptr;
    decompressBegun = false;
    decodeFormat.clear();
}

// When the codec reported a maximum compressed size, output must hold that many bytes; otherwise
// output must hold at least the input's capacity. On refusal output->size receives the size
// needed. For example, a maximum of 460800 and an output capacity of 100000 returns false with
// size 460800.
bool VIDEOCOMPRESS::compress(videoframe_t* input, videoframe_t* output) {
    if (!output) return false;
    output->size = 0;
    if (!codecOpened || !compressBegun || !input) return false;
    char line[128];
    if (maxCompressedSize != 0) {
        if (output->capacity < maxCompressedSize) {
            std::snprintf(line, sizeof line, "videocompress: zip->GetFrameBytes() < maxsize, %d < %d",
                          int(output->capacity), int(maxCompressedSize));
            log_message(line);
            output->size = maxCompressedSize;
            return false;
        }
    } else if (output->capacity < input->capacity) {
        log_message("videocompress: zip->GetFrameBytes() < unzip->GetFrameBytes()");
        output->size = input->capacity;
        return false;
    }
    // The codec reads a whole frame of the input format.
    const std::uint32_t frame = frame_bytes(*bihInput);
    if (!input->data || input->capacity < frame) {
        std::snprintf(line, sizeof line, "videocompress: unzip->GetFrameBytes() < frame size, %d < %d",
                      int(input->capacity), int(frame));
        log_message(line);
        return false;
    }
    DWORD key = 0;
    DWORD result = 0;
    try {
        // The frame number and the previous input frame are passed for temporal codecs. The
        // previous frame is passed only once one has been stored; until then it is null.
        result = ICCompress(hicCompress, output->flags == 255 ? ICCOMPRESS_KEYFRAME : 0, bihCompressed,
                            output->data, bihInput.get(), input->data, nullptr, &key, frameNumber, 0, 0,
                            bihInput.get(), previousFrame.size != 0 ? previousFrame.data : nullptr);
    } catch (...) {
        log_message("videocompress:: codec internal error");
        return false;
    }
    if (LONG(result) != ICERR_OK) {
        std::snprintf(line, sizeof line, "videocompress: ICCompress ERRCODE=%d", int(LONG(result)));
        log_message(line);
        return false;
    }
    // A temporal codec's input becomes the reference for the next frame. If the buffer cannot
    // grow, size 0 makes the next frame go without a reference.
    if (temporal) {
        if (previousFrame.capacity < frame && !previousFrame.alloc(frame)) {
            previousFrame.size = 0;
        } else {
            std::memcpy(previousFrame.data, input->data, frame);
            previousFrame.size = frame;
        }
    }
    // The codec writes this frame's compressed length into the image size of bihCompressed.
    output->size = bihCompressed->biSizeImage;
    // Only the key-frame bit is kept, so flags ends up as either AVIIF_KEYFRAME or 0.
    output->flags = std::int32_t(key & AVIIF_KEYFRAME);
    ++frameNumber;
    return true;
}

// Wraps data in a borrowed frame whose capacity is size, or 0 for a non-positive size. The
// capacity checks in compress then refuse a buffer that is too short or empty.
bool VIDEOCOMPRESS::compress(void* data, videoframe_t* output, long size) {
    videoframe_t borrowed;
    borrowed.borrow(data, size > 0 ? std::uint32_t(size) : 0);
    return compress(&borrowed, output);
}

bool VIDEOCOMPRESS::decompress(videoframe_t* input, videoframe_t* output) {
    return decompress(input, output, 0);
}

// When output has no buffer or too small a one, the call refuses and writes the needed width,
// height, bit count and byte count into output, so the caller can allocate and retry.
bool VIDEOCOMPRESS::decompress(videoframe_t* input, videoframe_t* output, unsigned long flags) {
    if (!output) return false;
    output->size = 0;
    if (!codecOpened || !decompressBegun || !input) return false;
    const std::uint32_t frame = frame_bytes(*bihDecompressed);
    if (!output->data || output->capacity < frame) {
        output->width = bihDecompressed->biWidth;
        output->height = bihDecompressed->biHeight;
        output->bitcount = bihDecompressed->biBitCount;
        output->size = frame;
        return false;
    }
    // The codec reads as many bytes as the format's image size says: this frame's, never more
    // than its buffer holds.
    const std::uint32_t packed = input->size < input->capacity ? input->size : input->capacity;
    if (!input->data || packed == 0) return false;
    // Patches the image size in the private format copy to this frame's length. For example, a
    // size of 5000 in a 65536-byte buffer gives biSizeImage 5000.
    auto* format = reinterpret_cast<BITMAPINFOHEADER*>(decodeFormat.data());
    format->biSizeImage = packed;
    // The caller's flags pass through unchanged, and an input with flags 0 adds the not-key-frame
    // flag.
    DWORD call_flags = DWORD(flags) | (input->flags == 0 ? ICDECOMPRESS_NOTKEYFRAME : 0);
    try {
        if (LONG(ICDecompress(hicDecompress, call_flags, format, input->data, bihDecompressed,
                              output->data)) != ICERR_OK)
            return false;
    } catch (...) {
        return false;
    }
    output->size = frame;
    return true;
}

// Walks every installed video codec and keeps those whose description reports the wanted type and
// handler and whose driver file exists. For each one it tries a full compress open followed by
// start_decoder. The first codec that passes both is closed and opened once more, so it ends with
// compression begun and no decoder.
bool VIDEOCOMPRESS::opencompatible(ICINFO* wanted, BITMAPINFOHEADER* format) {
    if (!wanted || !format) return false;
    const BITMAPINFOHEADER f = *format; // survives the closes below even when it is one of ours
    const DWORD type = wanted->fccType, handler = wanted->fccHandler;
    ICINFO info{};
    for (DWORD i = 0; ICInfo(ICTYPE_VIDEO, i, &info); ++i) {
        HIC query = ICOpen(info.fccType, info.fccHandler, ICMODE_QUERY);
        if (!query) continue;
        ICINFO described{};
        bool candidate = kolbrin::codec_info(query, described) && kolbrin::driver_file_exists(described) &&
                         described.fccType == type && described.fccHandler == handler;
        ICClose(query);
        if (!candidate) continue;
        BITMAPINFOHEADER trial = f;
        if (open(int(i), &trial) && start_decoder()) {
            close();
            trial = f;
            return open(int(i), &trial);
        }
        close();
    }
    return false;
}
