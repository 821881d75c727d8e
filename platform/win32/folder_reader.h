#pragma once
// The files of one folder read by name through a descriptor of the folder that stays open, for a scan
// over thousands of small files: each file costs an open relative to the folder, one read and a close,
// and no look-up of the folder's path again. A file is opened without ever waiting (a FIFO or a device
// reads as empty), follows symbolic links as an ordinary open does, and its descriptor is never inherited
// by a program the process starts.

#include "platform/win32/types.h"

#include <cstddef>
#include <string>

namespace tvx::win32 {

class folder_reader {
public:
    // The folder by its Windows path (code page 1251, "\" or "/"); is_open() tells whether it opened.
    explicit folder_reader(LPCSTR folder);
    ~folder_reader();
    folder_reader(const folder_reader&) = delete;
    folder_reader& operator=(const folder_reader&) = delete;

    bool is_open() const { return folder_ >= 0; }

    // Reads up to size bytes from the start of the named file (code page 1251, no folder part) with one
    // read: the count read, which is the whole file when it is shorter than size, or -1 when the file
    // does not open or the read fails (errno tells why).
    long read_start(const std::string& name, void* buffer, std::size_t size) const;

private:
    int folder_ = -1;
};

} // namespace tvx::win32
