#pragma once
// Folder searches. A pattern is a folder path followed by a name that may hold "*" and "?",
// matched case-insensitively (Latin and Cyrillic letters); as on Windows, a pattern ending in ".*"
// also matches names without that extension ("*.*" matches every name). The folder is read once, at
// FindFirstFileA; entries come in the file system's order, "." and ".." included when they match.
// Names that cannot be written in code page 1251 or MAX_PATH bytes are left out. A symbolic link
// carries FILE_ATTRIBUTE_REPARSE_POINT beside the attributes of what it points to (none for a
// dangling link).

#include "platform/win32/files.h"
#include "platform/win32/types.h"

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
