/*
 * Makes each missing folder along a native path, from the root down, and accepts folders that
 * already exist.
 */
#include "platform/win32/make_folders.h"

#include <cerrno>
#include <sys/stat.h>

namespace tvx::win32 {

// Each prefix up to a '/' is made first, and the search starts at index 1 so a leading '/' never
// yields an empty name. For example, "/a/b/c" tries "/a", then "/a/b", then the whole path.
bool make_folders(const std::string& native, mode_t mode) {
    for (std::size_t cut = native.find('/', 1); cut != std::string::npos; cut = native.find('/', cut + 1))
        if (::mkdir(native.substr(0, cut).c_str(), mode) != 0 && errno != EEXIST) return false;
    if (::mkdir(native.c_str(), mode) == 0) return true;
    if (errno != EEXIST) return false;
    // EEXIST may mean that a file is in the way, so stat, which follows links, decides whether it
    // is a folder.
    struct stat entry {};
    if (::stat(native.c_str(), &entry) != 0) return false;
    if (S_ISDIR(entry.st_mode)) return true;
    errno = ENOTDIR;
    return false;
}

} // namespace tvx::win32
