#pragma once
// Hand-made AVI files of a large apparent size and a few KB on disk: the headers of a 16 x 16 24-bit
// uncompressed clip, a few frames, and holes (zeros that take no room) where a damaged or hostile file
// has a movi list of zeros or an index of zero entries. What lies between the pieces put is a hole.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/vfw/avi_layout.h"

namespace avi_test {

constexpr LONG sparse_side = 16;
constexpr DWORD sparse_frame_bytes = sparse_side * sparse_side * 3;

class sparse_avi {
public:
    // The file's end: the next piece goes here.
    std::uint64_t end() const { return end_; }
    void skip(std::uint64_t bytes) { end_ += bytes; }

    void dword(DWORD v) { bytes(&v, 4); }
    void code(const char* s) { bytes(s, 4); }
    void bytes(const void* p, std::size_t n) {
        auto* b = static_cast<const BYTE*>(p);
        if (pieces.empty() || pieces.back().first + pieces.back().second.size() != end_)
            pieces.push_back({end_, {}});
        pieces.back().second.insert(pieces.back().second.end(), b, b + n);
        end_ += n;
    }
    void patch32(std::uint64_t at, DWORD v) { patches[at] = v; }

    // A RIFF or LIST header; returns where its size goes, to be closed at the end.
    std::uint64_t list(const char* kind, const char* name) {
        code(kind);
        const std::uint64_t size_at = end_;
        dword(0);
        code(name);
        return size_at;
    }
    void close(std::uint64_t size_at) { patch32(size_at, DWORD(end_ - size_at - 4)); }

    // The headers of a clip of `frames` 16 x 16 x 24 uncompressed frames, with a super index of the
    // entries given when there are any; then the movi list is opened (unless told not to), its size
    // put at write.
    void headers(DWORD frames, const std::vector<AVISUPERINDEXENTRY>& super = {}, bool open_movi = true) {
        riff = list("RIFF", "AVI ");
        const std::uint64_t hdrl = list("LIST", "hdrl");
        MainAVIHeader avih{};
        avih.dwMicroSecPerFrame = 40000;
        avih.dwTotalFrames = frames;
        avih.dwStreams = 1;
        avih.dwWidth = avih.dwHeight = sparse_side;
        code("avih"), dword(sizeof avih), bytes(&avih, sizeof avih);
        const std::uint64_t strl = list("LIST", "strl");
        AVIStreamHeader strh{};
        strh.fccType = MAKEFOURCC('v', 'i', 'd', 's');
        strh.fccHandler = MAKEFOURCC('D', 'I', 'B', ' ');
        strh.dwScale = 40;
        strh.dwRate = 1000;
        strh.dwLength = frames;
        code("strh"), dword(sizeof strh), bytes(&strh, sizeof strh);
        BITMAPINFOHEADER bih{};
        bih.biSize = sizeof bih;
        bih.biWidth = bih.biHeight = sparse_side;
        bih.biPlanes = 1;
        bih.biBitCount = 24;
        bih.biSizeImage = sparse_frame_bytes;
        code("strf"), dword(sizeof bih), bytes(&bih, sizeof bih);
        if (!super.empty()) {
            AVISUPERINDEXHEADER h{
                4, 0, AVI_INDEX_OF_INDEXES, DWORD(super.size()), MAKEFOURCC('0', '0', 'd', 'b'), {0, 0, 0}};
            code("indx"), dword(DWORD(sizeof h + super.size() * sizeof(AVISUPERINDEXENTRY)));
            bytes(&h, sizeof h);
            super_at = end_;
            bytes(super.data(), super.size() * sizeof(AVISUPERINDEXENTRY));
        }
        close(strl);
        close(hdrl);
        if (open_movi) open_movi_list();
    }
    void open_movi_list() {
        movi_size = list("LIST", "movi");
        movi_code = movi_size + 4;
    }
    // One frame chunk whose pixels are all n; returns where its header lies.
    std::uint64_t frame(BYTE n, DWORD size = sparse_frame_bytes) {
        const std::uint64_t at = end_;
        code("00db"), dword(size);
        bytes(std::vector<BYTE>(sparse_frame_bytes, n).data(), sparse_frame_bytes);
        return at;
    }
    // Writes the pieces and gives the file its size (at least the end of the last piece), the RIFF
    // and the movi list their sizes to where they end (movi_end, else the file's end).
    void write(const std::string& path, std::uint64_t size = 0, std::uint64_t movi_end = 0) {
        size = std::max(size, end_);
        patch32(riff, DWORD(std::min<std::uint64_t>(size - 8, 0xFFFFFFF0u)));
        if (movi_size != 0)
            patch32(movi_size, DWORD(std::min<std::uint64_t>((movi_end ? movi_end : size) - movi_size - 4,
                                                             0xFFFFFFF0u)));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path;
        for (const auto& [at, piece] : pieces)
            ASSERT_EQ(::pwrite(fd, piece.data(), piece.size(), off_t(at)), ssize_t(piece.size()));
        for (const auto& [at, v] : patches)
            ASSERT_EQ(::pwrite(fd, &v, 4, off_t(at)), 4);
        ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
        ::close(fd);
    }

    std::uint64_t riff = 0;
    std::uint64_t movi_size = 0; // where the movi list's size lies
    std::uint64_t movi_code = 0; // where its "movi" lies: idx1 offsets count from here
    std::uint64_t super_at = 0;  // where the super index's entries lie

private:
    std::vector<std::pair<std::uint64_t, std::vector<BYTE>>> pieces; // where each begins, its bytes
    std::map<std::uint64_t, DWORD> patches;
    std::uint64_t end_ = 0;
};

// The read calls this process has made and the bytes they gave, as the kernel counts them.
struct io_counts {
    std::uint64_t calls = 0, bytes = 0;

    static io_counts now() {
        io_counts c;
        std::ifstream in("/proc/self/io");
        std::string name;
        std::uint64_t value = 0;
        while (in >> name >> value) {
            if (name == "syscr:") c.calls = value;
            if (name == "rchar:") c.bytes = value;
        }
        return c;
    }
    io_counts operator-(const io_counts& before) const {
        return {calls - before.calls, bytes - before.bytes};
    }
};

} // namespace avi_test
