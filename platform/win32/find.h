#pragma once
// Folder searches. A pattern is a folder path followed by a name that may hold "*" and "?",
// matched case-insensitively (Latin and Cyrillic letters); as on Windows, a pattern ending in ".*"
// also matches names without that extension ("*.*" matches every name). The folder is read once, at
// FindFirstFileA; entries come in the file system's order, "." and ".." included when they match.
// Names that cannot be written in code page 1251 or MAX_PATH bytes are left out. A symbolic link
// carries FILE_ATTRIBUTE_REPARSE_POINT beside the attributes of what it points to (none for a
// dangling link).
// Entries that are neither folders nor regular files (FIFOs, sockets, device nodes) carry
// FILE_ATTRIBUTE_DEVICE.

#include "platform/win32/files.h"
#include "platform/win32/types.h"

#include <string>
#include <vector>

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;   // UTC; the status change time
    FILETIME ftLastAccessTime; // UTC
    FILETIME ftLastWriteTime;  // UTC
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;

// The first match and a search handle; INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when nothing
// matches (ERROR_PATH_NOT_FOUND when the folder is missing).
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);

// The next match; FALSE with ERROR_NO_MORE_FILES after the last.
BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data);

BOOL FindClose(HANDLE search);

namespace tvx::win32 {

// One entry of a folder listing: its name (code page 1251), the kind of what it leads to,
// FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_NORMAL for a regular file, FILE_ATTRIBUTE_DEVICE for anything
// else, or FILE_ATTRIBUTE_REPARSE_POINT for a link that leads nowhere, and whether it is a symbolic link.
struct folder_entry {
    std::string name;
    DWORD kind;
    bool link = false;
};

// The entries FindFirstFileA and FindNextFileA would give for the pattern, in the same order, with only
// their kind: the folder itself records it on the usual file systems, so a folder of many thousand files
// is listed without a look at each file. Empty when nothing matches or the folder cannot be read.
// With left_out, the names (as the file system holds them) that have no name in code page 1251 or
// MAX_PATH bytes are added to it, whatever the pattern.
std::vector<folder_entry> list_folder(LPCSTR pattern, std::vector<std::string>* left_out = nullptr);

} // namespace tvx::win32
