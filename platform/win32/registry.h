#pragma once
// The registry of the current user (HKEY_CURRENT_USER), kept in files under
// $XDG_CONFIG_HOME/tarvex/registry/ (else ~/.config/tarvex/registry/), one file per key (see
// registry_file.h). Key paths are "\"-separated (a trailing "\" is accepted; an empty path is the key
// itself); key and value names compare without regard to case. Values keep their type and exactly
// their bytes (a REG_SZ is stored without a terminator unless the caller counts one). Each value
// written is saved at once, the key file replaced whole, so a crash or a failed write leaves the key
// as it was before that write. A key file that is damaged (cut short, or not a key file) reads as a
// key without values, reported once per opening (platform/win32/report.h, as "registry", the path in
// code page 1251); the next write replaces it. All calls are thread-safe.

#include "platform/win32/errors.h"
#include "platform/win32/handle.h"
#include "platform/win32/types.h"

#include <cstdint>

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))

#define REG_NONE 0
#define REG_SZ 1
#define REG_BINARY 3
#define REG_DWORD 4

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_CREATED_NEW_KEY 0x00000001
#define REG_OPENED_EXISTING_KEY 0x00000002

// Opens the key at the path below key, creating it (and the keys above it) when missing; disposition
// (may be null) tells which. Errors: ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER for a key path
// longer than 16,383 bytes (in the open call too), ERROR_PATH_NOT_FOUND when there is no
// registry folder, or the file system's error when a new key cannot be saved.
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR key_class, DWORD options,
                        REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM access, PHKEY result);
// Writes a value (name null or "": the key's default value); ERROR_ACCESS_DENIED for a key opened
// without KEY_SET_VALUE; on a failed save the file system's error, the key unchanged.
LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Reads a value: its type into *type, its bytes into data when *size is large enough (else
// ERROR_MORE_DATA, data untouched), and its byte count into *size. With data null only the type and
// size. ERROR_FILE_NOT_FOUND for a missing value (data untouched).
LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LSTATUS RegCloseKey(HKEY key);
