/*
 * Keeps a process-wide, mutex-guarded list of codec classes, seeded with the DIB and MJPG classes,
 * and implements the ICM entry points over it. ICInfo and ICOpen search the list under the lock.
 * ICOpen copies the matching class out and calls its open function after releasing the lock, then
 * wraps the returned driver in a handle together with a snapshot of its description. Every message
 * on a handle goes straight to that driver. ICCompress and ICDecompress pack their arguments into
 * a struct passed by address. Four-character codes are compared without regard to case throughout.
 */
#include "platform/vfw/icm.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/vfw/codec_dib.h"
#include "platform/vfw/codec_driver.h"
#include "platform/vfw/codec_mjpg.h"

// The handle holds the description taken at open and the driver that receives every message until
// ICClose deletes it.
struct HIC__ {
    ICINFO info;
    std::unique_ptr<tvx::vfw::codec_driver> driver;
};

namespace tvx::vfw {
namespace {

struct registry {
    std::mutex lock;
    std::vector<codec_class> codecs;
};

registry& codecs() {
    // Initialised once on first use; the built-in classes go in first, so until they are removed
    // they hold positions 0 and 1 for ICInfo.
    static registry* r = [] {
        auto* made = new registry; // lives for the process: codecs may be used from static destructors
        made->codecs.push_back(dib_codec_class());
        made->codecs.push_back(mjpg_codec_class());
        return made;
    }();
    return *r;
}

DWORD fourcc_lower(DWORD code) {
    DWORD out = 0;
    for (int i = 0; i < 4; ++i) {
        // Each of the four bytes is lowercased in place, so 'MJPG' and 'mjpg' compare equal.
        auto c = static_cast<unsigned char>(code >> (8 * i));
        out |= DWORD(std::tolower(c)) << (8 * i);
    }
    return out;
}

bool same_code(DWORD a, DWORD b) {
    return fourcc_lower(a) == fourcc_lower(b);
}

bool type_matches(DWORD wanted, DWORD type) {
    // A wanted type of 0 matches every codec.
    return wanted == 0 || same_code(wanted, type);
}

void copy_text(WCHAR* to, std::size_t capacity, const std::u16string& from) {
    // One slot is kept for the terminator and the rest is zero-filled, so longer text is cut off;
    // capacity must not be 0.
    std::size_t n = std::min(from.size(), capacity - 1);
    std::copy_n(from.begin(), n, to);
    std::fill(to + n, to + capacity, u'\0');
}

ICINFO describe(const codec_class& c) {
    ICINFO info{};
    info.dwSize = sizeof(ICINFO);
    info.fccType = c.fccType;
    info.fccHandler = c.fccHandler;
    info.dwFlags = c.flags;
    info.dwVersion = 1;
    info.dwVersionICM = 0x0104;
    copy_text(info.szName, std::size(info.szName), c.name);
    copy_text(info.szDescription, std::size(info.szDescription), c.description);
    // An empty driver path means the codec lives in this library, so this library's own path is
    // reported.
    std::string path = c.driver.empty() ? codec_library_path() : c.driver;
    // Each byte of the path becomes one UTF-16 unit.
    copy_text(info.szDriver, std::size(info.szDriver), std::u16string(path.begin(), path.end()));
    return info;
}

} // namespace

bool install_codec(codec_class codec) {
    auto& r = codecs();
    std::lock_guard guard(r.lock);
    for (const auto& c : r.codecs)
        if (same_code(c.fccType, codec.fccType) && same_code(c.fccHandler, codec.fccHandler)) return false;
    r.codecs.push_back(std::move(codec));
    return true;
}

bool remove_codec(DWORD fccType, DWORD fccHandler) {
    auto& r = codecs();
    std::lock_guard guard(r.lock);
    auto it = std::find_if(r.codecs.begin(), r.codecs.end(), [&](const codec_class& c) {
        return same_code(c.fccType, fccType) && same_code(c.fccHandler, fccHandler);
    });
    if (it == r.codecs.end()) return false;
    // Handles already open keep their drivers; only later ICInfo and ICOpen calls stop finding the
    // class.
    r.codecs.erase(it);
    return true;
}

std::string codec_library_path() {
    Dl_info where{};
    // dladdr on a function of this library names the file it was loaded from; an empty string is
    // returned when that is unknown.
    if (dladdr(reinterpret_cast<void*>(&codec_library_path), &where) == 0 || where.dli_fname == nullptr)
        return {};
    char resolved[PATH_MAX];
    // If realpath fails, the name as loaded is returned.
    if (realpath(where.dli_fname, resolved) == nullptr) return where.dli_fname;
    return resolved;
}

} // namespace tvx::vfw

BOOL ICInfo(DWORD fccType, DWORD fccHandler, ICINFO* info) {
    if (info == nullptr) return FALSE;
    auto& r = tvx::vfw::codecs();
    std::lock_guard guard(r.lock);
    DWORD index = 0;
    for (const auto& c : r.codecs) {
        if (!tvx::vfw::type_matches(fccType, c.fccType)) continue;
        // A handler below 256 is an index counted only among codecs of the wanted type. For
        // example, fccType 0 with handler 1 selects the second installed codec.
        bool hit = fccHandler < 256 ? index++ == fccHandler : tvx::vfw::same_code(fccHandler, c.fccHandler);
        if (hit) {
            *info = tvx::vfw::describe(c);
            return TRUE;
        }
    }
    return FALSE;
}

HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT mode) {
    tvx::vfw::codec_class found;
    {
        auto& r = tvx::vfw::codecs();
        std::lock_guard guard(r.lock);
        auto it = std::find_if(r.codecs.begin(), r.codecs.end(), [&](const tvx::vfw::codec_class& c) {
            return tvx::vfw::type_matches(fccType, c.fccType) &&
                   tvx::vfw::same_code(fccHandler, c.fccHandler);
        });
        if (it == r.codecs.end()) return nullptr;
        // The class is copied under the lock, so open runs without holding it and is unaffected by
        // a later removal.
        found = *it;
    }
    // A class without an open function, or one that refuses the mode, yields null.
    auto driver = found.open ? found.open(mode) : nullptr;
    if (!driver) return nullptr;
    return new HIC__{tvx::vfw::describe(found), std::move(driver)};
}

LRESULT ICClose(HIC hic) {
    if (hic == nullptr) return ICERR_BADHANDLE;
    // Deleting the handle also destroys its driver.
    delete hic;
    return ICERR_OK;
}

LRESULT ICGetInfo(HIC hic, ICINFO* info, DWORD size) {
    if (hic == nullptr || info == nullptr) return 0;
    // At most the struct's size is copied; a smaller size copies only the leading fields.
    DWORD n = std::min<DWORD>(size, sizeof(ICINFO));
    std::memcpy(info, &hic->info, n);
    return n;
}

LRESULT ICSendMessage(HIC hic, UINT msg, DWORD_PTR first, DWORD_PTR second) {
    if (hic == nullptr) return ICERR_BADHANDLE;
    return hic->driver->message(msg, first, second);
}

DWORD ICCompress(HIC hic, DWORD flags, BITMAPINFOHEADER* lpbiOutput, LPVOID lpData,
                 BITMAPINFOHEADER* lpbiInput, LPVOID lpBits, LPDWORD lpckid, LPDWORD lpdwFlags,
                 LONG lFrameNum, DWORD dwFrameSize, DWORD dwQuality, BITMAPINFOHEADER* lpbiPrev,
                 LPVOID lpPrev) {
    ICCOMPRESS args{flags,     lpbiOutput, lpData,      lpbiInput, lpBits,   lpckid,
                    lpdwFlags, lFrameNum,  dwFrameSize, dwQuality, lpbiPrev, lpPrev};
    // The argument struct lives on this stack, so its address is valid only for the duration of
    // the call.
    return DWORD(ICSendMessage(hic, ICM_COMPRESS, reinterpret_cast<DWORD_PTR>(&args), sizeof(args)));
}

DWORD ICDecompress(HIC hic, DWORD flags, BITMAPINFOHEADER* lpbiFormat, LPVOID lpData, BITMAPINFOHEADER* lpbi,
                   LPVOID lpBits) {
    ICDECOMPRESS args{flags, lpbiFormat, lpData, lpbi, lpBits, 0};
    return DWORD(ICSendMessage(hic, ICM_DECOMPRESS, reinterpret_cast<DWORD_PTR>(&args), sizeof(args)));
}
