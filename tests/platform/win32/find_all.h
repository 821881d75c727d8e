#pragma once
// Every match of a folder search pattern, by name, with its attributes; the search must end on
// ERROR_NO_MORE_FILES and close cleanly.

#include "platform/win32/find.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tvx::win32::testing {

inline std::map<std::string, DWORD> find_all(const char* pattern) {
    std::map<std::string, DWORD> found;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern, &data);
    if (search == INVALID_HANDLE_VALUE) return found;
    do
        found[data.cFileName] = data.dwFileAttributes;
    while (FindNextFileA(search, &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(search));
    return found;
}

} // namespace tvx::win32::testing
