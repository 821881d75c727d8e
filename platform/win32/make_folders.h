#pragma once
// Folders by their file-system path (UTF-8, "/"), made as `mkdir -p` makes them.

#include <string>
#include <sys/types.h>

namespace tvx::win32 {

// Makes each missing folder of native, from the first down, with mode (less the umask); folders that
// exist already keep theirs. True when native is a folder (or a link to one) afterwards; otherwise
// false, and errno tells why (ENOTDIR for a file in the way).
bool make_folders(const std::string& native, mode_t mode);

} // namespace tvx::win32
