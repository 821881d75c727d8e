#pragma once
// A file handle with exact-count reads and writes and 64-bit size and position. Every file is
// opened for reading and writing and shares both with other openers.

#include "platform/win32/files.h"

#include <cstdint>

class file_t {
public:
    file_t();
    ~file_t();
    file_t(const file_t&) = delete;
    file_t& operator=(const file_t&) = delete;

    // Closes first; then opens the path (code page 1251, "\" or "/") with the disposition
    // (OPEN_EXISTING, or CREATE_ALWAYS to create or truncate). False leaves the object closed.
    bool open(const char* file_path, DWORD disposition);
    bool open_existing(const char* file_path);

    // True exactly when all n bytes moved; last_read / last_written hold the count either way.
    // A short read leaves the bytes beyond the count untouched. n = 0 reads nothing and is true.
    // False when closed.
    bool read(void* buffer, std::uint32_t n);
    bool write(const void* buffer, std::uint32_t n);

    // Like read, from the position given, in one positioned read that leaves the file position as it was.
    bool read_at(std::uint64_t position, void* buffer, std::uint32_t n);

    // The size of the open file; 0 when closed.
    std::uint64_t size();
    // Sets the position from the start of the file; nothing when closed.
    void seek(std::uint64_t position);

    void close();
    bool is_open() const;

    char* path = nullptr;           // owned copy of the open file's path; null when closed
    HANDLE handle = nullptr;        // null or INVALID_HANDLE_VALUE when closed
    std::uint32_t last_written = 0; // bytes written by the last write
    std::uint32_t last_read = 0;    // bytes read by the last read
};
