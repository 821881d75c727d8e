#pragma once
// VIDEOCOMPRESS, Kolbrin's codec object over the compression manager (platform/vfw/icm.h).
//
// The codec catalogue is process-wide: the installed compressors that take the object's input format
// (320 x 240 x 24 for a fresh object) and whose driver file exists, listed by description. It is built
// by the first object that needs it and rebuilt only by UpdateCodecList; a catalogue position is what
// the name enumeration, configure(position) and open(position, ...) refer to, a system codec number
// what ICInfo and open(number, format) take.
//
// An object holds at most one codec: every open closes first, and a failed open leaves it closed
// with nothing held. An open codec compresses single frames; after start_decoder it also decompresses
// its own output (that is the one decoding path for codec frames). Frames travel in videoframe_t
// buffers the caller owns; a call refused for a small output buffer puts the size (and for
// decompression the format) it needs into the output frame.
//
// Every step goes to "Kolbrin.log", one entry line per call from outside. Faults raised inside a codec
// are caught; no exception leaves the object. Objects are made by create() and destroyed by release();
// one thread at a time uses an object, and the catalogue is shared without a lock.

#include "platform/vfw/icm.h"
#include "video/kolbrin_api.h"
#include "video/videoframe.h"

#include <cstdint>
#include <memory>
#include <vector>

class KOLBRIN_API VIDEOCOMPRESS {
public:
    static VIDEOCOMPRESS* create();
    void release();
    // The same for a pointer that may be null (nothing happens then).
    static void release(VIDEOCOMPRESS* object);
    VIDEOCOMPRESS();
    ~VIDEOCOMPRESS();
    VIDEOCOMPRESS(const VIDEOCOMPRESS&) = delete;
    VIDEOCOMPRESS& operator=(const VIDEOCOMPRESS&) = delete;

    // Opens the catalogue codec whose description equals name ignoring case (null: an empty name) for
    // BI_RGB frames of that size and 24 or 32 bits.
    bool open(const char* name, int width, int height, int bits);
    // Opens the codec at that catalogue position for BI_RGB frames of that size and 24 or 32 bits.
    bool open(int position, int width, int height, int bits);
    // Opens the codec with that system number for compression of the input format.
    bool open(int number, BITMAPINFOHEADER* format);
    // Opens the open codec a second time for decompression of its own output.
    bool start_decoder();
    // Ends and closes everything; nothing when no codec is open.
    void close();

    // Compresses one frame of the input format into output; output->flags 255 asks for a key frame.
    bool compress(videoframe_t* input, videoframe_t* output);
    // The same for a bare buffer of size bytes, which is never freed.
    bool compress(void* data, videoframe_t* output, long size);
    // Decompresses input->size bytes of one frame (input->flags 0: not a key frame) into output.
    bool decompress(videoframe_t* input, videoframe_t* output);
    bool decompress(videoframe_t* input, videoframe_t* output, unsigned long flags);

    // The open codec's configuration dialog (the state file is not used).
    void configure();
    // The dialog of the codec at that position, its state loaded from and saved to the state file.
    void configure(int position);

    // Names point into the catalogue and stay valid until it is rebuilt; null after the last, and
    // from GetNextCodecName before the first GetFirstCodecName.
    char* GetFirstCodecName();
    char* GetNextCodecName();
    void UpdateCodecList();

    // Opens an installed codec with the wanted type and handler codes that can both compress and
    // decompress the format (compression begun, decompression not).
    bool opencompatible(ICINFO* wanted, BITMAPINFOHEADER* format);
    // Fills the open codec's 568-byte ICINFO; false (info untouched) when none is open or it fails.
    bool get_codecdata(ICINFO* info);
    // The formats; they belong to the object and change with every open and close (null while the
    // compressed or decompressed one does not exist).
    BITMAPINFOHEADER* get_bihInput();
    BITMAPINFOHEADER* get_bihCompressed();
    BITMAPINFOHEADER* get_bihDecompressed();
    // The codec-state file used by the next open (loading) and by configure(position) (loading and
    // saving); null sets none.
    void SetCodecConfigFile(const char* file_name);

private:
    // Whatever an open or start_decoder has taken, given back without a log line.
    void release_codec();
    void release_decoder();
    // Sends the codec's saved state from the state file when it holds exactly one state; the answer
    // of ICM_SETSTATE, or -1 when nothing was sent.
    LRESULT load_state(HIC codec, LRESULT state_size);
    // The dialog with the state file: loaded before, saved after.
    void configure_instance(HIC codec);
    // Bytes of one frame of a format: whole 32-bit words per row for BI_RGB.
    static std::uint32_t frame_bytes(const BITMAPINFOHEADER& format);

    HIC hicCompress = nullptr;
    HIC hicDecompress = nullptr;
    HGLOBAL hDecompressedFormat = nullptr;
    HGLOBAL hCompressedFormat = nullptr;
    bool logEntry = true;
    bool codecOpened = false;
    std::int32_t codecIndex = -1;
    bool compressBegun = false;
    bool decompressBegun = false;
    std::int32_t frameNumber = 0;
    bool temporal = false;
    std::uint32_t maxCompressedSize = 0;
    videoframe_t previousFrame;
    std::unique_ptr<BITMAPINFOHEADER> bihInput;
    BITMAPINFOHEADER* bihCompressed = nullptr;
    std::int32_t compressedFormatSize = 0;
    BITMAPINFOHEADER* bihDecompressed = nullptr;
    std::int32_t nameCursor = -1;
    std::unique_ptr<char[]> stateFile;
    // The compressed format handed to each decompression, its image size set to the frame's bytes.
    std::vector<std::uint8_t> decodeFormat;
};
