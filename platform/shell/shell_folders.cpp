/*
 * Finds the CD burning staging folder and can make it. data_folder picks the base from
 * XDG_DATA_HOME or HOME, then SHGetSpecialFolderPathA converts the path to code page 1251 and
 * checks its length before anything is made. With create it makes the folders, and is_own_folder
 * then confirms that the program folder and the staging folder are real directories of the
 * effective user.
 */
#include "platform/shell/shell_folders.h"

#include "platform/win32/codepage.h"
#include "platform/win32/errors.h"
#include "platform/win32/make_folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only absolute values count. A relative or empty XDG_DATA_HOME falls back to HOME, and when
// neither qualifies there is no data folder.
std::optional<std::string> data_folder() {
    if (const char* base = std::getenv("XDG_DATA_HOME"); base != nullptr && *base == '/')
        return std::string(base);
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        return std::string(home) + "/.local/share";
    return std::nullopt;
}

bool is_own_folder(const std::string& path) {
    struct stat entry {};
    // lstat describes a symbolic link itself, so a link to a folder fails S_ISDIR instead of being
    // followed.
    return ::lstat(path.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode) && entry.st_uid == ::geteuid();
}

} // namespace

BOOL SHGetSpecialFolderPathA(HWND, LPSTR path, int csidl, BOOL create) {
    if (!path || csidl != CSIDL_CDBURN_AREA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto base = data_folder();
    if (!base) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    const std::string program_folder = *base + "/tarvex";
    const std::string staging = program_folder + "/burn";
    // A path with no exact 1251 form gives nullopt and the call fails; nothing is approximated.
    auto text = tvx::win32::utf8_to_cp1251_exact(staging);
    if (!text) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return FALSE;
    }
    // MAX_PATH includes the terminator, so a converted path of exactly MAX_PATH bytes is refused.
    // The check comes before creation, so nothing is made for a path that could not be returned.
    if (text->size() >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    if (create) {
        // The program's own two folders with owner-only access.
        if (!tvx::win32::make_folders(*base, 0755) || !tvx::win32::make_folders(staging, 0700))
            return tvx::win32::fail_from_errno();
        // This is checked after making, because the names may already exist as links or as another
        // user's folders.
        if (!is_own_folder(program_folder) || !is_own_folder(staging)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    // This copies size + 1 bytes, the terminator included. It is the only write to path, reached
    // after every check.
    std::memcpy(path, text->c_str(), text->size() + 1);
    return TRUE;
}
