#include "platform/win32/find.h"

#include "platform/win32/codepage.h"
#include "platform/win32/errors.h"
#include "platform/win32/paths.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

using tvx::win32::kernel_object;

class search_object : public kernel_object {
public:
    std::vector<WIN32_FIND_DATAA> entries;
    std::size_t next = 0;
};

bool same_letter(char a, char b) {
    using tvx::win32::cp1251_lower;
    return cp1251_lower(static_cast<unsigned char>(a)) == cp1251_lower(static_cast<unsigned char>(b));
}

// Wildcard match with backtracking on the last "*".
bool matches_exactly(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' || (pattern[p] != '*' && same_letter(pattern[p], name[n])))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// As Windows matches: a pattern ending in ".*" also matches names without that extension, so "*.*"
// matches every name.
bool matches(std::string_view pattern, std::string_view name) {
    if (matches_exactly(pattern, name)) return true;
    return pattern.ends_with(".*") && matches_exactly(pattern.substr(0, pattern.size() - 2), name);
}

FILETIME file_time_of(const timespec& t) {
    constexpr ULONGLONG unix_epoch = 116'444'736'000'000'000ULL; // 1970-01-01 in FILETIME units
    ULONGLONG value = unix_epoch + ULONGLONG(t.tv_sec) * 10'000'000 + ULONGLONG(t.tv_nsec) / 100;
    return FILETIME{DWORD(value), DWORD(value >> 32)};
}

// A symbolic link is described by what it points to and marked as a reparse point, as Windows marks its
// links, so that a walk through the tree can leave it unfollowed; a dangling link is listed as a reparse
// point alone. Each entry is looked up inside the open folder, which spares the walk along its path.
bool describe(int folder, const char* native_name, const std::string& name, WIN32_FIND_DATAA& data) {
    struct stat entry {};
    if (::fstatat(folder, native_name, &entry, AT_SYMLINK_NOFOLLOW) != 0) return false;
    const bool link = S_ISLNK(entry.st_mode);
    struct stat info = entry;
    if (link && ::fstatat(folder, native_name, &info, 0) != 0) {
        info = entry;
        info.st_size = 0;
    }
    std::memset(&data, 0, sizeof data);
    DWORD attributes = link ? FILE_ATTRIBUTE_REPARSE_POINT : 0;
    if (S_ISDIR(info.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        attributes |= FILE_ATTRIBUTE_DEVICE;
    if ((info.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    data.dwFileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    data.ftCreationTime = file_time_of(info.st_ctim);
    data.ftLastAccessTime = file_time_of(info.st_atim);
    data.ftLastWriteTime = file_time_of(info.st_mtim);
    ULONGLONG size = S_ISDIR(info.st_mode) ? 0 : ULONGLONG(info.st_size);
    data.nFileSizeHigh = DWORD(size >> 32);
    data.nFileSizeLow = DWORD(size);
    std::memcpy(data.cFileName, name.c_str(), name.size() + 1);
    return true;
}

// Reads the folder of a pattern once and hands each matching entry to take(folder descriptor, file-system
// name, program name), and each name that has no program name to leave(file-system name). False, with the
// last error set, when the folder cannot be read.
template <class Take, class Leave> bool read_matches(std::string_view pattern, Take take, Leave leave) {
    std::size_t cut = pattern.find_last_of("\\/");
    std::string_view name_pattern = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
    std::string folder = cut == std::string_view::npos ? std::string("./")
                                                       : tvx::win32::native_path(pattern.substr(0, cut + 1));
    if (name_pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                         : tvx::win32::error_from_errno(errno));
        return false;
    }
    while (dirent* entry = ::readdir(dir)) {
        auto name = tvx::win32::program_path(entry->d_name);
        if (!name || name->size() >= MAX_PATH)
            leave(entry->d_name);
        else if (matches(name_pattern, *name))
            take(::dirfd(dir), *entry, *name);
    }
    ::closedir(dir);
    return true;
}

// An entry's kind as its folder records it; only a link, or a file system that records no kind, costs a
// look at the file. 0 when the entry is gone.
DWORD kind_of(int folder, const dirent& entry) {
    switch (entry.d_type) {
    case DT_DIR:
        return FILE_ATTRIBUTE_DIRECTORY;
    case DT_REG:
        return FILE_ATTRIBUTE_NORMAL;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return FILE_ATTRIBUTE_DEVICE;
    }
    struct stat info {};
    if (::fstatat(folder, entry.d_name, &info, 0) != 0)
        return entry.d_type == DT_LNK || ::fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
                   ? FILE_ATTRIBUTE_REPARSE_POINT
                   : 0;
    return S_ISDIR(info.st_mode)   ? FILE_ATTRIBUTE_DIRECTORY
           : S_ISREG(info.st_mode) ? FILE_ATTRIBUTE_NORMAL
                                   : FILE_ATTRIBUTE_DEVICE;
}

} // namespace

std::vector<tvx::win32::folder_entry> tvx::win32::list_folder(LPCSTR pattern,
                                                              std::vector<std::string>* left_out) {
    std::vector<folder_entry> entries;
    if (!pattern) return entries;
    read_matches(
        pattern,
        [&](int folder, const dirent& entry, const std::string& name) {
            struct stat info {};
            const bool link =
                entry.d_type == DT_LNK ||
                (entry.d_type == DT_UNKNOWN &&
                 ::fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode));
            if (DWORD kind = kind_of(folder, entry)) entries.push_back({name, kind, link});
        },
        [&](const char* native) {
            if (left_out) left_out->push_back(native);
        });
    return entries;
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<search_object>();
    const bool read = read_matches(
        pattern,
        [&](int folder, const dirent& entry, const std::string& name) {
            WIN32_FIND_DATAA found;
            if (describe(folder, entry.d_name, name, found)) search->entries.push_back(found);
        },
        [](const char*) {});
    if (!read) return INVALID_HANDLE_VALUE;
    if (search->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *data = search->entries[0];
    search->next = 1;
    return tvx::win32::register_handle(std::move(search));
}

BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data) {
    auto object = tvx::win32::lookup_handle<search_object>(search);
    if (!object) return FALSE;
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (object->next >= object->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *data = object->entries[object->next++];
    return TRUE;
}

BOOL FindClose(HANDLE search) {
    if (!tvx::win32::lookup_handle<search_object>(search)) return FALSE;
    return CloseHandle(search);
}
