// The codec object's lifecycle, the codec catalogue and its name enumeration.

#include "platform/vfw/codec_driver.h"
#include "platform/win32/dib.h"
#include "video/codec_calls.h"
#include "video/log.h"
#include "video/videocompress.h"

#include <cstring>

using kolbrin::log_message;
using kolbrin::videocodecs;

namespace {

// The format of a fresh object, with which the catalogue is built.
BITMAPINFOHEADER default_input() {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = 320;
    h.biHeight = 240;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = tvx::win32::dib_image_size(h);
    return h;
}

} // namespace

VIDEOCOMPRESS* VIDEOCOMPRESS::create() {
    return new VIDEOCOMPRESS();
}

// Deletes the object itself, so the pointer must not be used after this call.
void VIDEOCOMPRESS::release() {
    delete this;
}

void VIDEOCOMPRESS::release(VIDEOCOMPRESS* object) {
    delete object;
}

VIDEOCOMPRESS::VIDEOCOMPRESS() : bihInput(std::make_unique<BITMAPINFOHEADER>(default_input())) {
    log_message("videocompress class created");
}

// close logs the codec it closes. The destroyed line is written only while logEntry is set, which
// is the case except during the nested calls made by the open overloads.
VIDEOCOMPRESS::~VIDEOCOMPRESS() {
    close();
    stateFile.reset();
    bihInput.reset();
    if (logEntry) log_message("videocompress class destroyed");
}

// Rebuilds the shared catalogue from scratch. Each installed video codec is opened in query mode
// and kept only if it accepts this object's current input format, describes itself, and has an
// existing driver file. Names and system numbers are added in pairs, so one position indexes both
// arrays alike. The names array is not marked ready while the rebuild runs.
void VIDEOCOMPRESS::UpdateCodecList() {
    kolbrin::videocodecs_t& list = videocodecs();
    list.codecNames.ready = false;
    list.codecNames.clear();
    list.codecNumbers.clear();
    ICINFO info{};
    for (DWORD i = 0; ICInfo(ICTYPE_VIDEO, i, &info); ++i) {
        HIC query = ICOpen(info.fccType, info.fccHandler, ICMODE_QUERY);
        if (!query) continue;
        ICINFO described{};
        if (kolbrin::codec_message(query, ICM_COMPRESS_QUERY, bihInput.get()) == ICERR_OK &&
            kolbrin::codec_info(query, described) && kolbrin::driver_file_exists(described)) {
            list.codecNames.add(kolbrin::codec_description(described));
            list.codecNumbers.add(int(i));
        }
        ICClose(query);
    }
    list.codecListBuilt = true;
    list.codecNames.ready = true;
}

// Builds the catalogue on first use, then restarts the cursor at position 0.
char* VIDEOCOMPRESS::GetFirstCodecName() {
    if (!videocodecs().codecListBuilt) UpdateCodecList();
    nameCursor = 0;
    return GetNextCodecName();
}

char* VIDEOCOMPRESS::GetNextCodecName() {
    kolbrin::TArray<kolbrin::AnsiString>& names = videocodecs().codecNames;
    if (nameCursor < 0 || nameCursor >= names.size()) return nullptr;
    // The cursor advances after the read. The returned pointer refers to the catalogue's own
    // string storage, which UpdateCodecList destroys when it clears the list.
    return names.at(nameCursor++)->data();
}

BITMAPINFOHEADER* VIDEOCOMPRESS::get_bihInput() {
    return bihInput.get();
}

BITMAPINFOHEADER* VIDEOCOMPRESS::get_bihCompressed() {
    return bihCompressed;
}

BITMAPINFOHEADER* VIDEOCOMPRESS::get_bihDecompressed() {
    return bihDecompressed;
}

// Keeps a private copy of the name, including its terminator; a null name only drops the previous
// copy.
void VIDEOCOMPRESS::SetCodecConfigFile(const char* file_name) {
    stateFile.reset();
    if (!file_name) return;
    std::size_t n = std::strlen(file_name) + 1;
    stateFile = std::make_unique<char[]>(n);
    std::memcpy(stateFile.get(), file_name, n);
}
