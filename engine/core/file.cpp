/*
 * Wraps one Win32 handle opened for reading and writing with both shared, and keeps a heap copy of
 * the path while it is open. Reads and writes return true only when the full count moved and
 * record the count that did move in last_read or last_written.
 */
#include "engine/core/file.h"

#include <cstring>

file_t::file_t() = default;

file_t::~file_t() {
    close();
}

bool file_t::is_open() const {
    // Null (never opened, or closed) and INVALID_HANDLE_VALUE (a failed CreateFileA) both count as
    // closed.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

bool file_t::open(const char* file_path, DWORD disposition) {
    close();
    if (!file_path) return false;
    handle = CreateFileA(file_path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed open leaves INVALID_HANDLE_VALUE in handle, and no copy of the path is made.
    if (!is_open()) return false;
    std::size_t n = std::strlen(file_path);
    path = new char[n + 1];
    std::memcpy(path, file_path, n + 1);
    return true;
}

bool file_t::open_existing(const char* file_path) {
    return open(file_path, OPEN_EXISTING);
}

bool file_t::read(void* buffer, std::uint32_t n) {
    if (!is_open()) return false;
    if (n == 0) {
        last_read = 0;
        return true;
    }
    DWORD count = 0;
    BOOL ok = ReadFile(handle, buffer, n, &count, nullptr);
    last_read = count;
    return ok && count == n;
}

bool file_t::read_at(std::uint64_t position, void* buffer, std::uint32_t n) {
    if (!is_open()) return false;
    DWORD count = 0;
    BOOL ok = tvx::win32::read_file_at(handle, position, buffer, n, &count);
    last_read = count;
    return ok && count == n;
}

bool file_t::write(const void* buffer, std::uint32_t n) {
    if (!is_open()) return false;
    DWORD count = 0;
    BOOL ok = WriteFile(handle, buffer, n, &count, nullptr);
    last_written = count;
    return ok && count == n;
}

std::uint64_t file_t::size() {
    if (!is_open()) return 0;
    DWORD high = 0;
    DWORD low = GetFileSize(handle, &high);
    // INVALID_FILE_SIZE can also be the real low word of a large file, so only a set last error
    // marks a failure, which gives 0.
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return 0;
    return std::uint64_t(high) << 32 | low;
}

void file_t::seek(std::uint64_t position) {
    if (!is_open()) return;
    // The position is split into 32-bit halves: 0x100000010 gives a high part of 1 and a low part
    // of 0x10.
    auto high = LONG(position >> 32);
    SetFilePointer(handle, LONG(DWORD(position)), &high, FILE_BEGIN);
}

void file_t::close() {
    if (is_open()) CloseHandle(handle);
    // handle becomes null even when it held INVALID_HANDLE_VALUE, which is never passed to
    // CloseHandle.
    handle = nullptr;
    delete[] path;
    path = nullptr;
}
