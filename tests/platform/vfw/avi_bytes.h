#pragma once
// Whole files as bytes, for tests that damage clips or build small ones by hand.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace avi_test {

inline std::vector<BYTE> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Where the first four-character code s lies in bytes, from offset from.
inline std::size_t find_code(const std::vector<BYTE>& bytes, const char* s, std::size_t from = 0) {
    for (std::size_t i = from; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, s, 4) == 0) return i;
    ADD_FAILURE() << "no " << s << " in the file";
    return 0;
}

inline void put32(std::vector<BYTE>& bytes, std::size_t at, DWORD v) {
    std::memcpy(bytes.data() + at, &v, 4);
}

// A RIFF AVI with one audio stream and no video.
inline std::vector<BYTE> audio_only_file() {
    std::vector<BYTE> b;
    auto code = [&](const char* s) { b.insert(b.end(), s, s + 4); };
    auto dword = [&](DWORD v) {
        b.insert(b.end(), reinterpret_cast<BYTE*>(&v), reinterpret_cast<BYTE*>(&v) + 4);
    };
    code("RIFF"), dword(0), code("AVI ");
    code("LIST"), dword(4 + 8 + 56 + 12 + 8 + 56 + 8 + 16), code("hdrl");
    code("avih"), dword(56), b.resize(b.size() + 56, 0);
    code("LIST"), dword(4 + 8 + 56 + 8 + 16), code("strl");
    code("strh"), dword(56), code("auds"), b.resize(b.size() + 52, 0);
    code("strf"), dword(16), b.resize(b.size() + 16, 0);
    code("LIST"), dword(4), code("movi");
    put32(b, 4, DWORD(b.size() - 8));
    return b;
}

} // namespace avi_test
