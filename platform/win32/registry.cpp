/*
 * Implements the registry calls over one file per key. Each call resolves the key's normal path,
 * takes registry_lock and loads that key's file afresh; a write changes the loaded copy and saves
 * the whole file back. A handle holds only the path and whether it may write, so one handle sees
 * writes made through another. HKEY_CURRENT_USER is a fixed pseudo value with no object behind it
 * and only starts paths.
 */
#include "platform/win32/registry.h"

#include "platform/win32/codepage.h"
#include "platform/win32/make_folders.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry_file.h"
#include "platform/win32/regular_file.h"
#include "platform/win32/report.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace store = tvx::win32::registry_store;

// This object is allocated by make_handle for each successful open and is deleted only by
// RegCloseKey.
struct HKEY__ {
    std::string path; // normal form
    bool writable;
};

namespace {

// A single mutex for all keys makes each load, change and save one step, so two writers to the
// same key cannot drop each other's values.
std::mutex registry_lock;

std::string registry_folder() {
    std::string folder = tvx::win32::config_folder();
    return folder.empty() ? folder : folder + "/registry";
}

std::string key_file_path(const std::string& folder, const std::string& normal) {
    return folder + "/" + store::file_name(normal);
}

// missing means the open failed with ENOENT. damaged covers any other open failure, a read error,
// an oversized file, a parse failure or a file naming another key. whole means it parsed as this
// key's file.
enum class found { missing, damaged, whole };

struct loaded_key {
    found state = found::missing;
    store::key_file key;
};

// The key file's content, or why there is none. Holds registry_lock.
loaded_key load(const std::string& folder, const std::string& normal) {
    loaded_key result;
    const std::string file = key_file_path(folder, normal);
    const int fd = tvx::win32::open_regular(file, O_RDONLY);
    if (fd < 0) {
        if (errno != ENOENT) result.state = found::damaged;
        return result;
    }
    std::string bytes;
    char chunk[4096];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        // A read error or exceeding max_file_bytes clears what was gathered, so the parse below
        // fails and the key counts as damaged. A read of 0 ends at end of file and keeps the
        // bytes.
        if (got <= 0 || bytes.size() + std::size_t(got) > store::max_file_bytes) {
            if (got != 0) bytes.clear();
            break;
        }
        bytes.append(chunk, std::size_t(got));
    }
    ::close(fd);
    auto parsed = store::parse_key_file(bytes);
    // A file whose recorded path is not this key's under same_name is treated as damaged rather
    // than lending its values to this key.
    if (parsed && store::same_name(parsed->path, normal)) {
        result.state = found::whole;
        result.key = std::move(*parsed);
    } else {
        result.state = found::damaged;
        result.key.path = normal;
    }
    return result;
}

DWORD error_of_errno() {
    // This must run right after the failing call, before anything else can overwrite errno.
    return tvx::win32::error_from_errno(errno);
}

// Writes the key file whole. Holds registry_lock.
LSTATUS save(const std::string& folder, const store::key_file& key) {
    const std::string bytes = store::format_key_file(key);
    if (!tvx::win32::replace_file(key_file_path(folder, key.path), bytes.data(), bytes.size()))
        return LSTATUS(error_of_errno());
    return ERROR_SUCCESS;
}

// The normal path of sub_key below key; false for a handle that is not a key.
bool full_path(HKEY key, LPCSTR sub_key, std::string& path) {
    if (key == HKEY_CURRENT_USER) {
        path.clear();
    } else if (key != nullptr) {
        path = key->path;
    } else {
        return false;
    }
    // For HKEY_CURRENT_USER the joined path starts with "\\" on an empty base. With a null sub_key
    // the path stays as it is, which is empty for the root and already normal for an open key.
    if (sub_key) path = store::normal_path(path + "\\" + sub_key);
    return true;
}

// A key file keeps a path of up to max_name_bytes; a longer key could be written but never read back.
bool too_long(const std::string& path) {
    return path.size() > store::max_name_bytes;
}

HKEY make_handle(std::string path, REGSAM access) {
    return new HKEY__{std::move(path), (access & KEY_SET_VALUE) != 0};
}

void report_damage(const std::string& folder, const std::string& normal) {
    tvx::win32::report(
        "registry",
        "the file of key \"%s\" (%s) is damaged; its values are ignored until they are written again",
        normal.c_str(), tvx::win32::utf8_to_cp1251(key_file_path(folder, normal)).c_str());
}

// An empty key file for a key that has none. Holds registry_lock.
LSTATUS create(const std::string& folder, const std::string& normal) {
    // A damaged file counts as existing and is left untouched; only a missing key gets a new empty
    // file.
    if (load(folder, normal).state != found::missing) return ERROR_SUCCESS;
    return save(folder, store::key_file{normal, {}});
}

// This is a template so the same search serves const and non-const key files, and its return type
// follows that constness. It returns the first value whose name matches under same_name.
template <typename Key> auto find_value(Key& key, std::string_view name) -> decltype(&key.values.front()) {
    for (auto& v : key.values)
        if (store::same_name(v.name, name)) return &v;
    return nullptr;
}

} // namespace

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD, LPSTR, DWORD, REGSAM access, LPSECURITY_ATTRIBUTES,
                        PHKEY result, LPDWORD disposition) {
    std::string path;
    // The checks run in a fixed order: a null result pointer or a bad handle comes first, then the
    // path length, then the folder.
    if (!result || !full_path(key, sub_key, path)) return ERROR_INVALID_HANDLE;
    if (too_long(path)) return ERROR_INVALID_PARAMETER;
    const std::string folder = registry_folder();
    if (folder.empty()) return ERROR_PATH_NOT_FOUND;
    std::lock_guard guard(registry_lock);
    // The registry folder is made with mode 0700 on the first create, before any key file is read
    // or written.
    if (!tvx::win32::make_folders(folder, 0700)) return LSTATUS(error_of_errno());
    // The user's key itself always exists.
    loaded_key found_key = path.empty() ? loaded_key{found::whole, {}} : load(folder, path);
    if (found_key.state == found::damaged) report_damage(folder, path);
    DWORD made = REG_OPENED_EXISTING_KEY;
    if (found_key.state == found::missing) {
        // The keys above it first, so that each of them opens too.
        for (std::size_t cut = path.find('\\'); cut != std::string::npos; cut = path.find('\\', cut + 1))
            if (LSTATUS status = create(folder, path.substr(0, cut)); status != ERROR_SUCCESS) return status;
        if (LSTATUS status = create(folder, path); status != ERROR_SUCCESS) return status;
        made = REG_CREATED_NEW_KEY;
    }
    *result = make_handle(path, access);
    if (disposition) *disposition = made;
    return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD, REGSAM access, PHKEY result) {
    std::string path;
    if (!result || !full_path(key, sub_key, path)) return ERROR_INVALID_HANDLE;
    if (too_long(path)) return ERROR_INVALID_PARAMETER;
    const std::string folder = registry_folder();
    // Unlike the create call, a missing registry folder means the key does not exist.
    if (folder.empty()) return ERROR_FILE_NOT_FOUND;
    std::lock_guard guard(registry_lock);
    loaded_key found_key = path.empty() ? loaded_key{found::whole, {}} : load(folder, path);
    if (found_key.state == found::missing) return ERROR_FILE_NOT_FOUND;
    // A damaged key still opens, and is reported on each opening.
    if (found_key.state == found::damaged) report_damage(folder, path);
    *result = make_handle(path, access);
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    // The pseudo handle must be rejected before key is dereferenced, because no object lies behind
    // its value.
    if (key == nullptr || key == HKEY_CURRENT_USER) return ERROR_INVALID_HANDLE;
    if (!key->writable) return ERROR_ACCESS_DENIED;
    if ((!data && size != 0) || size > store::max_data_bytes) return ERROR_INVALID_PARAMETER;
    const std::string value_name = name ? name : "";
    if (value_name.size() > store::max_name_bytes) return ERROR_INVALID_PARAMETER;
    const std::string folder = registry_folder();
    if (folder.empty()) return ERROR_PATH_NOT_FOUND;
    std::lock_guard guard(registry_lock);
    loaded_key current = load(folder, key->path);
    // A missing or damaged file starts from an empty key, so this write replaces a damaged file
    // and its lost values.
    if (current.state != found::whole) current.key = store::key_file{key->path, {}};
    std::string bytes(reinterpret_cast<const char*>(data), size);
    store::value* existing = find_value(current.key, value_name);
    if (existing) {
        existing->type = type;
        existing->data = std::move(bytes);
    } else {
        current.key.values.push_back({value_name, type, std::move(bytes)});
    }
    // The size is checked on the formatted result, so a saved file always stays within what load
    // accepts. On refusal the file on disk is not changed.
    if (store::format_key_file(current.key).size() > store::max_file_bytes) return ERROR_INVALID_PARAMETER;
    return save(folder, current.key);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (key == nullptr || key == HKEY_CURRENT_USER) return ERROR_INVALID_HANDLE;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    const std::string folder = registry_folder();
    std::lock_guard guard(registry_lock);
    // Without a registry folder, the default loaded_key is missing, so the lookup reports
    // ERROR_FILE_NOT_FOUND.
    loaded_key current = folder.empty() ? loaded_key{} : load(folder, key->path);
    const store::value* v =
        current.state == found::whole ? find_value(current.key, name ? name : "") : nullptr;
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (type) *type = v->type;
    const auto needed = DWORD(v->data.size());
    LSTATUS status = ERROR_SUCCESS;
    if (data) {
        // For a 10-byte value and *size 4, this returns ERROR_MORE_DATA, leaves data as it was and
        // sets *size to 10. The type is written in either case.
        if (*size < needed)
            status = ERROR_MORE_DATA;
        else
            std::memcpy(data, v->data.data(), needed);
    }
    if (size) *size = needed;
    return status;
}

LSTATUS RegCloseKey(HKEY key) {
    if (key == nullptr || key == HKEY_CURRENT_USER) return ERROR_INVALID_HANDLE;
    // Only the handle is freed; the key's file is not touched.
    delete key;
    return ERROR_SUCCESS;
}
