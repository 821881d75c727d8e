#pragma once
// Reads back the AVI files the tests write, independently of the writer: the RIFF tree, the headers,
// the samples by scanning the movi list and, when present, by the idx1 index. Also asks ffprobe.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/vfw/avi_layout.h"

namespace avi_test {

struct sample {
    DWORD ckid = 0;
    DWORD flags = 0; // from idx1; 0 for samples found by scanning
    std::vector<BYTE> data;
};

struct clip {
    MainAVIHeader avih{};
    AVIStreamHeader strh{};
    std::vector<BYTE> strf;
    std::vector<sample> scanned; // in the order the movi list holds them
    std::vector<sample> indexed; // as idx1 lists them
    bool has_idx1 = false;
    std::string error; // empty when the file is well formed

    BITMAPINFOHEADER format() const {
        BITMAPINFOHEADER h{};
        if (strf.size() >= sizeof(h)) std::memcpy(&h, strf.data(), sizeof(h));
        return h;
    }
};

inline DWORD fourcc(const char* s) {
    return MAKEFOURCC(s[0], s[1], s[2], s[3]);
}

inline DWORD get32(const std::vector<BYTE>& b, std::size_t at) {
    DWORD v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Parses the file at path; clip::error says what is wrong with it.
inline clip parse(const std::string& path) {
    clip c;
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto bad = [&](const std::string& why) {
        c.error = why;
        return c;
    };
    if (b.size() < 12 || get32(b, 0) != fourcc("RIFF") || get32(b, 8) != fourcc("AVI "))
        return bad("not RIFF AVI");
    if (std::size_t(get32(b, 4)) + 8 != b.size()) return bad("RIFF size does not match the file size");
    std::size_t movi_at = 0, movi_end = 0;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        DWORD id = get32(b, at), size = get32(b, at + 4);
        std::size_t data = at + 8, next = data + size + (size & 1);
        if (next > b.size()) return bad("chunk runs past the end of the file");
        if (id == fourcc("LIST") && get32(b, data) == fourcc("hdrl")) {
            for (std::size_t h = data + 4; h + 8 <= data + size;) {
                DWORD hid = get32(b, h), hsize = get32(b, h + 4);
                if (hid == fourcc("avih")) std::memcpy(&c.avih, b.data() + h + 8, sizeof(c.avih));
                if (hid == fourcc("LIST") && get32(b, h + 8) == fourcc("strl")) {
                    for (std::size_t s = h + 12; s + 8 <= h + 8 + hsize;) {
                        DWORD sid = get32(b, s), ssize = get32(b, s + 4);
                        if (sid == fourcc("strh")) std::memcpy(&c.strh, b.data() + s + 8, sizeof(c.strh));
                        if (sid == fourcc("strf"))
                            c.strf.assign(b.begin() + s + 8, b.begin() + s + 8 + ssize);
                        s += 8 + ssize + (ssize & 1);
                    }
                }
                h += 8 + hsize + (hsize & 1);
            }
        } else if (id == fourcc("LIST") && get32(b, data) == fourcc("movi")) {
            movi_at = data;
            movi_end = data + size;
            for (std::size_t m = data + 4; m + 8 <= movi_end;) {
                DWORD mid = get32(b, m), msize = get32(b, m + 4);
                if (m + 8 + msize > movi_end) return bad("movi chunk runs past the list");
                c.scanned.push_back(
                    {mid, 0, std::vector<BYTE>(b.begin() + m + 8, b.begin() + m + 8 + msize)});
                m += 8 + msize + (msize & 1);
            }
        } else if (id == fourcc("idx1")) {
            c.has_idx1 = true;
            for (std::size_t e = data; e + 16 <= data + size; e += 16) {
                AVIINDEXENTRY entry;
                std::memcpy(&entry, b.data() + e, 16);
                std::size_t chunk = movi_at + entry.dwChunkOffset;
                if (chunk + 8 > movi_end || get32(b, chunk) != entry.ckid ||
                    get32(b, chunk + 4) != entry.dwChunkLength)
                    return bad("idx1 entry does not point at its chunk");
                c.indexed.push_back(
                    {entry.ckid, entry.dwFlags,
                     std::vector<BYTE>(b.begin() + chunk + 8, b.begin() + chunk + 8 + entry.dwChunkLength)});
            }
        }
        at = next;
    }
    if (movi_at == 0) return bad("no movi list");
    return c;
}

// ffprobe's view of the first video stream: codec_name, width, height, r_frame_rate, nb_frames ...;
// empty when ffprobe rejects the file.
inline std::map<std::string, std::string> ffprobe(const std::string& path) {
    std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries "
        "stream=codec_name,width,height,r_frame_rate,nb_frames -of default=noprint_wrappers=1 '" +
        path + "' 2>&1";
    std::map<std::string, std::string> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::string l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
            l.pop_back();
        auto eq = l.find('=');
        if (eq == std::string::npos) {
            out["error"] += l;
            continue;
        }
        out[l.substr(0, eq)] = l.substr(eq + 1);
    }
    if (pclose(pipe) != 0) out["error"] += " (ffprobe failed)";
    return out;
}

} // namespace avi_test
