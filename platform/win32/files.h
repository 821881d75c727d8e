#pragma once
// Files and folders. Paths are code page 1251 with "\" or "/" (see paths.h), relative to the current
// directory unless they start with "/". Share flags are accepted and not enforced: Linux lets other
// openers, renames and deletes through. Directories and special files do not open as files.

#include "platform/win32/handle.h"
#include "platform/win32/types.h"

#include <functional>
#include <optional>

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_DEVICE 0x00000040
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

using PLONG = LONG*;

// Opens a file: access GENERIC_READ and/or GENERIC_WRITE, or 0 to test that it exists; disposition
// OPEN_EXISTING, or CREATE_ALWAYS (creates or truncates; ERROR_ALREADY_EXISTS is left behind when
// the file was there). INVALID_HANDLE_VALUE on failure. Names that a registered device opener
// claims ("COM1", ...) go to that opener.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flags, HANDLE template_file);

// Reads up to n bytes, fewer only at the end of the file; *read holds the count. TRUE also at the
// end of the file; FALSE on an error, with the count of what did arrive.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD n, LPDWORD read, LPOVERLAPPED overlapped);

// Writes all n bytes or fails (a full disk: ERROR_DISK_FULL); *written holds the count.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD n, LPDWORD written, LPOVERLAPPED overlapped);

// The size's low part; the high part through size_high. INVALID_FILE_SIZE with an error on failure.
DWORD GetFileSize(HANDLE file, LPDWORD size_high);

// Moves the position by the 64-bit distance (high part through distance_high, or a signed 32-bit
// distance without it) from FILE_BEGIN, FILE_CURRENT or FILE_END; returns the new position's low
// part (and the high part through distance_high). A position before the start fails
// (ERROR_NEGATIVE_SEEK).
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD method);

// Cuts the file off (or extends it with zeros) at its current position.
BOOL SetEndOfFile(HANDLE file);

// Returns once everything written to the file is on the disk.
BOOL FlushFileBuffers(HANDLE file);

// Fails with ERROR_ALREADY_EXISTS when the name exists.
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);

// Removes an empty folder, or a symbolic link to a folder (the link only, never what it points to).
BOOL RemoveDirectoryA(LPCSTR path);

// A folder does not delete (ERROR_ACCESS_DENIED). A symbolic link is deleted itself, never what it
// points to.
BOOL DeleteFileA(LPCSTR path);

// Copies a regular file's bytes and last write time. A source that is a symbolic link, a folder or
// anything but a regular file fails with ERROR_ACCESS_DENIED, and nothing waits on a FIFO. The copy
// is made beside the target and renamed into place, so the target is either the whole new copy or
// untouched, and a symbolic link at the target name is replaced, never written through. With
// fail_if_exists an existing target fails the call (ERROR_FILE_EXISTS).
BOOL CopyFileA(LPCSTR existing, LPCSTR new_name, BOOL fail_if_exists);

// Renames a file or folder; fails with ERROR_ALREADY_EXISTS, and changes nothing, when the new name
// exists.
BOOL MoveFileA(LPCSTR existing, LPCSTR new_name);

#define MOVEFILE_REPLACE_EXISTING 0x00000001
// MoveFileA; with MOVEFILE_REPLACE_EXISTING a file at the new name is replaced in one step, so the
// name holds either the old file or the new one. Other flags: ERROR_INVALID_PARAMETER.
BOOL MoveFileExA(LPCSTR existing, LPCSTR new_name, DWORD flags);

// Writes the current directory into buffer and returns its length; when size is too small,
// returns the size needed, terminator included. 0 on failure (ERROR_NO_UNICODE_TRANSLATION when
// the directory's name holds a character outside code page 1251).
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);

// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_READONLY for a file this process cannot write,
// else FILE_ATTRIBUTE_NORMAL; INVALID_FILE_ATTRIBUTES with an error when nothing has that name.
DWORD GetFileAttributesA(LPCSTR path);

namespace tvx::win32 {

struct device_open_request {
    LPCSTR name; // as the caller gave it
    DWORD access;
    DWORD share;
    DWORD disposition;
    DWORD flags;
};

// A device opener looks at a name first: nothing means "not mine" and CreateFileA goes on;
// otherwise the handle it made, or INVALID_HANDLE_VALUE with the last error set.
using device_opener = std::function<std::optional<HANDLE>(const device_open_request&)>;

// Adds an opener that CreateFileA asks before the file system, in the order added.
void register_device_opener(device_opener opener);

// Reads like ReadFile, but from the given offset of a file in one positioned read; the file position
// stays where it was. ERROR_INVALID_HANDLE for a handle that is not a file.
BOOL read_file_at(HANDLE file, ULONGLONG offset, void* buffer, DWORD n, DWORD* read);

} // namespace tvx::win32
