// Opening and closing the codec object's codec, its state file and its configuration dialog.

#include "platform/win32/codepage.h"
#include "platform/win32/files.h"
#include "platform/win32/global_memory.h"
#include "platform/win32/paths.h"
#include "platform/win32/regular_file.h"
#include "video/codec_calls.h"
#include "video/log.h"
#include "video/videocompress.h"

#include <new>
#include <string>
#include <vector>

using kolbrin::codec_message;
using kolbrin::log_message;
using kolbrin::videocodecs;

namespace {

std::string frame_text(long width, long height, long bits) {
    return std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(bits);
}

bool valid_depth(long bits) {
    return bits == 24 || bits == 32;
}

constexpr const char* depth_complaint = "invalid frame format: bitmap must be 24 or 32bit per pixel";
constexpr const char* format_depth_complaint = "invalid frame format: bitmap must be 24 or 32 bit per pixel";

// Compares in code page 1251 lowercase and stops at the terminator of a. The final comparison
// makes a b of a different length unequal. For example, "AbC" and "abc" both end at zero and
// compare equal, while "ab" and "abc" end on 0 against 'c' and do not.
bool same_ignoring_case(const char* a, const char* b) {
    while (*a && tvx::win32::cp1251_lower(static_cast<unsigned char>(*a)) ==
                     tvx::win32::cp1251_lower(static_cast<unsigned char>(*b)))
        ++a, ++b;
    return tvx::win32::cp1251_lower(static_cast<unsigned char>(*a)) ==
           tvx::win32::cp1251_lower(static_cast<unsigned char>(*b));
}

// The current directory, which a codec's dialog may change; empty when it cannot be read.
std::string current_directory() {
    // The first call returns the needed size, including the terminator. If the second call's
    // result does not fit, the directory changed in between; the empty result then means nothing
    // is restored.
    DWORD needed = GetCurrentDirectoryA(0, nullptr);
    if (needed == 0) return {};
    std::string dir(needed, '\0');
    DWORD length = GetCurrentDirectoryA(needed, dir.data());
    if (length == 0 || length >= needed) return {};
    dir.resize(length);
    return dir;
}

// Shows the codec's dialog without an owner window and puts the current directory back afterwards.
void show_dialog(HIC codec) {
    std::string dir = current_directory();
    codec_message(codec, ICM_CONFIGURE, nullptr, nullptr);
    if (!dir.empty()) SetCurrentDirectoryA(dir.c_str());
}

// This is the query form of ICM_CONFIGURE: with -1 as the window and the query flag, the codec
// only reports whether it has a dialog and shows nothing.
bool has_dialog(HIC codec) {
    return codec_message(codec, ICM_CONFIGURE, reinterpret_cast<const void*>(LONG_PTR(-1)),
                         reinterpret_cast<const void*>(ICMF_CONFIGURE_QUERY)) == ICERR_OK;
}

// Exactly size bytes of the file; nothing for a missing file or one of another length (the state of
// some other codec).
bool read_state_file(const char* name, std::vector<char>& state) {
    // Reads up to one byte more than wanted, so a longer file shows up as a count mismatch and is
    // rejected. The extra byte is dropped on success.
    std::vector<char> bytes(state.size() + 1);
    if (tvx::win32::read_file_start(tvx::win32::native_path(name), bytes.data(), bytes.size()) !=
        long(state.size()))
        return false;
    bytes.pop_back();
    state = std::move(bytes);
    return true;
}

} // namespace

// Picks the first catalogue entry that matches the name and delegates to the position overload
// with logEntry off, so the nested call writes no entry line of its own; logEntry is set back to
// true afterwards.
bool VIDEOCOMPRESS::open(const char* name, int width, int height, int bits) {
    if (logEntry)
        log_message(("open videocodec '" + std::string(name ? name : "any") +
                     "' frame:" + frame_text(width, height, bits))
                        .c_str());
    if (!valid_depth(bits)) {
        if (logEntry) log_message(depth_complaint);
        return false;
    }
    kolbrin::videocodecs_t& list = videocodecs();
    if (!list.codecListBuilt) UpdateCodecList();
    for (std::int32_t i = 0; i < list.codecNames.size(); ++i) {
        if (!same_ignoring_case(list.codecNames.at(i)->c_str(), name ? name : "")) continue;
        logEntry = false;
        bool opened_now = open(int(i), width, height, bits);
        logEntry = true;
        return opened_now;
    }
    if (logEntry) log_message("compatible videocodec not found");
    return false;
}

// Rewrites the object's input format as BI_RGB of the given size and depth, then opens the system
// number stored at that position. The format is rewritten first, so a failed open still leaves the
// new input format in place.
bool VIDEOCOMPRESS::open(int position, int width, int height, int bits) {
    if (logEntry) log_message(("open videocodec by index: frame:" + frame_text(width, height, bits)).c_str());
    if (!valid_depth(bits)) {
        if (logEntry) log_message(depth_complaint);
        return false;
    }
    kolbrin::videocodecs_t& list = videocodecs();
    if (!list.codecListBuilt) UpdateCodecList();
    // logEntry is forced back on, so the index check below is logged even when the name overload
    // made this call.
    logEntry = true;
    if (position < 0 || position >= list.codecNumbers.size()) {
        log_message("invalid codec index");
        return false;
    }
    BITMAPINFOHEADER& in = *bihInput;
    in = BITMAPINFOHEADER{};
    in.biSize = sizeof(BITMAPINFOHEADER);
    in.biWidth = width;
    in.biHeight = height;
    in.biPlanes = 1;
    in.biBitCount = WORD(bits);
    in.biCompression = BI_RGB;
    in.biSizeImage = frame_bytes(in);
    logEntry = false;
    bool opened_now = open(*list.codecNumbers.at(position), bihInput.get());
    logEntry = true;
    return opened_now;
}

// Performs the actual open. It copies the format, opens the driver by its system number in
// fast-compress mode, loads the saved state, and obtains the compressed format and its maximum
// size before beginning compression. Every failure after the driver opens goes through
// release_codec, so the object ends closed with nothing held.
bool VIDEOCOMPRESS::open(int number, BITMAPINFOHEADER* format) {
    close();
    if (!format) {
        if (logEntry) log_message(format_depth_complaint);
        return false;
    }
    const BITMAPINFOHEADER f = *format; // the caller's block may be one of this object's own
    if (logEntry)
        log_message(("open videocodec by index*bih: frame:" + frame_text(f.biWidth, f.biHeight, f.biBitCount))
                        .c_str());
    if (!valid_depth(f.biBitCount)) {
        if (logEntry) log_message(format_depth_complaint);
        return false;
    }
    logEntry = true;
    close();
    ICINFO info{};
    // Without its codes the open could only reach some other codec.
    if (number < 0 || !ICInfo(ICTYPE_VIDEO, DWORD(number), &info)) {
        log_message("get ICInfo for indexed codec is failed");
        return false;
    }
    *bihInput = f;
    log_message(("bihInput->biSize = " + std::to_string(bihInput->biSize)).c_str());
    hicCompress = ICOpen(info.fccType, info.fccHandler, ICMODE_FASTCOMPRESS);
    if (!hicCompress) {
        log_message("open a codec is failed");
        return false;
    }
    codecIndex = number;
    frameNumber = 0;
    previousFrame.size = 0; // a frame of the previous open is no reference for this one

    // ICM_GETSTATE with no buffer returns the size of the codec's state. The state is loaded only
    // for a positive size and a set state file, and the answer, -1 when the load was skipped, is
    // only logged.
    LRESULT state_size = codec_message(hicCompress, ICM_GETSTATE);
    if (state_size >= 0) {
        log_message(("codec param file : " + std::string(stateFile ? stateFile.get() : "")).c_str());
        log_message(("load codec settings : " + std::to_string(load_state(hicCompress, state_size))).c_str());
    }

    // The first query returns the size of the compressed format, which may be larger than a bare
    // header; the second query fills it in. A size below a header leaves bihCompressed null, and
    // the failure path below then logs the result. compressedFormatSize is what start_decoder
    // later copies.
    LRESULT result = codec_message(hicCompress, ICM_COMPRESS_GET_FORMAT, bihInput.get());
    if (result >= LRESULT(sizeof(BITMAPINFOHEADER))) {
        hCompressedFormat = GlobalAlloc(GHND, SIZE_T(result));
        bihCompressed = static_cast<BITMAPINFOHEADER*>(GlobalLock(hCompressedFormat));
        compressedFormatSize = std::int32_t(result);
        if (bihCompressed) result = codec_message(hicCompress, ICM_COMPRESS_GET_FORMAT, &f, bihCompressed);
    }
    if (!bihCompressed || result != ICERR_OK) {
        log_message("get compressed frame format is failed", std::to_string(result).c_str());
        release_codec();
        return false;
    }
    // A non-positive answer counts as unknown and stores 0, in which case compress sizes the
    // output by the input buffer instead.
    LRESULT max_size = codec_message(hicCompress, ICM_COMPRESS_GET_SIZE, &f, bihCompressed);
    maxCompressedSize = max_size > 0 ? std::uint32_t(max_size) : 0;
    result = codec_message(hicCompress, ICM_COMPRESS_BEGIN, &f, bihCompressed);
    if (result != ICERR_OK) {
        log_message("start codec.compress is failed", std::to_string(result).c_str());
        release_codec();
        return false;
    }
    compressBegun = true;
    kolbrin::codec_info(hicCompress, info);
    log_message(("codec.compress started: used:" + kolbrin::codec_description(info)).c_str());
    // For a temporal codec, compress keeps each input frame as the reference for the next one.
    temporal = (info.dwFlags & VIDCF_TEMPORAL) != 0;
    codecOpened = true;
    return true;
}

// Sends the state only when the state file exists and holds exactly state_size bytes. A failed
// allocation for a large size returns -1, like any other skipped load.
LRESULT VIDEOCOMPRESS::load_state(HIC codec, LRESULT state_size) {
    if (!stateFile || state_size <= 0) return -1;
    std::vector<char> state;
    try {
        state.resize(std::size_t(state_size));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (!read_state_file(stateFile.get(), state)) return -1;
    return codec_message(codec, ICM_SETSTATE, state.data(), reinterpret_cast<const void*>(state.size()));
}

// Logs the closing codec's description before release_codec gives back both the encoder and the
// decoder resources.
void VIDEOCOMPRESS::close() {
    if (!codecOpened) return;
    ICINFO info{};
    kolbrin::codec_info(hicCompress, info);
    log_message(("close codec: " + kolbrin::codec_description(info)).c_str());
    release_codec();
}

// Ends compression before closing the handle. The decoder is released as well, since start_decoder
// built it from this codec's compressed format.
void VIDEOCOMPRESS::release_codec() {
    if (compressBegun) codec_message(hicCompress, ICM_COMPRESS_END);
    if (hicCompress) ICClose(hicCompress);
    if (hCompressedFormat) {
        GlobalUnlock(hCompressedFormat);
        GlobalFree(hCompressedFormat);
    }
    release_decoder();
    hicCompress = nullptr;
    hCompressedFormat = nullptr;
    bihCompressed = nullptr;
    compressedFormatSize = 0;
    compressBegun = false;
    codecIndex = -1;
    codecOpened = false;
}

// Fills a local record first, so info stays untouched when the query fails.
bool VIDEOCOMPRESS::get_codecdata(ICINFO* info) {
    if (!codecOpened || !info) return false;
    ICINFO filled{};
    if (!kolbrin::codec_info(hicCompress, filled)) return false;
    *info = filled;
    return true;
}

void VIDEOCOMPRESS::configure() {
    if (codecOpened && has_dialog(hicCompress)) show_dialog(hicCompress);
}

// Uses the open encoder when its system number is the one at that position. Otherwise it opens a
// temporary query instance of that driver and closes it after the dialog. A position outside the
// catalogue does nothing.
void VIDEOCOMPRESS::configure(int position) {
    kolbrin::videocodecs_t& list = videocodecs();
    if (position < 0 || position >= list.codecNumbers.size()) return;
    const int number = *list.codecNumbers.at(position);
    // The open codec only when it is the one at that position.
    if (codecOpened && codecIndex == number) {
        configure_instance(hicCompress);
        return;
    }
    ICINFO info{};
    if (!ICInfo(ICTYPE_VIDEO, DWORD(number), &info)) return;
    HIC query = ICOpen(info.fccType, info.fccHandler, ICMODE_QUERY);
    if (!query) return;
    configure_instance(query);
    ICClose(query);
}

// The state goes from the file to the codec, then through the dialog, then back to the file. The
// file is rewritten only when a state file is set, the state size is positive, and the codec
// returns exactly that many bytes.
void VIDEOCOMPRESS::configure_instance(HIC codec) {
    if (!has_dialog(codec)) return;
    LRESULT state_size = codec_message(codec, ICM_GETSTATE);
    load_state(codec, state_size);
    show_dialog(codec);
    if (!stateFile || state_size <= 0) return;
    std::string state(std::size_t(state_size), '\0');
    // A codec that cannot give its state leaves the file as it was.
    if (codec_message(codec, ICM_GETSTATE, state.data(), reinterpret_cast<const void*>(state.size())) !=
        state_size)
        return;
    tvx::win32::replace_file(tvx::win32::native_path(stateFile.get()), state.data(), state.size());
}
