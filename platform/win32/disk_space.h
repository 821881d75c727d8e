#pragma once
// Free space of a file system.

#include "platform/win32/types.h"

#include <functional>
#include <optional>
#include <string>

using PULARGE_INTEGER = ULARGE_INTEGER*;

// The bytes of the file system holding `directory` (null: the current directory) that the caller
// may use, the total and the free bytes; each pointer may be null. FALSE with the last error set when
// the file system cannot be asked.
BOOL GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER available, PULARGE_INTEGER total,
                         PULARGE_INTEGER free);

namespace tvx::win32 {

// Test seam: while a source is installed it answers for every directory (the native path, "." for
// null) with the available bytes, or nothing for a failure; an empty function removes it.
using free_space_source = std::function<std::optional<ULONGLONG>(const std::string& directory)>;
void set_free_space_source(free_space_source source);

} // namespace tvx::win32
