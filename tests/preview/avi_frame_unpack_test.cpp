// The clip preview's frame reader over clips the recorder's AVI writer makes, and over files that
// must not open or must not be copied into the caller's bitmap.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "preview/avi_frame_unpack.h"
#include "tests/platform/vfw/avi_bytes.h"
#include "tests/preview/recorded_clip.h"

using namespace preview_test;
using avi_test::temp_folder;

namespace {

// 66 pixels of 3 bytes are 198 bytes, padded to 200. frame_bytes is then 200 * 48 = 9600.
constexpr int width = 66, height = 48; // 24-bit rows padded to whole words
const std::size_t frame_bytes = std::size_t((width * 3 + 3) & ~3) * height;

// A bottom-up 24-bit frame buffer as the preview's bitmap holds it, filled with a sentinel.
std::vector<BYTE> sentinel_frame() {
    // 0xA5 marks bytes that nothing wrote, so a failed read is checked by comparing with a fresh
    // sentinel frame.
    return std::vector<BYTE>(frame_bytes, 0xA5);
}

// Counts this process's open descriptors by listing /proc/self/fd. This is used to see whether
// opening and closing clips leaves a file open.
std::size_t open_files() {
    std::size_t n = 0;
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

} // namespace

// Each codec and pixel format pair is recorded with frames 0, 1 and 5, leaving positions 2 to 4
// empty. MJPG is allowed a colour tolerance of 6 because JPEG is lossy, while DIB must match
// exactly.
TEST(AviFrameReader, ReadsEachFrameOfARecordedClipAndTheFrameBeforeAnEmptySlot) {
    struct clip_case {
        DWORD codec;
        TPixelFormat format;
        int tolerance;
    } cases[] = {{DIB, pf24bit, 0}, {DIB, pf32bit, 0}, {MJPG, pf24bit, 6}, {MJPG, pf32bit, 6}};
    // add, add, skip 3, add: six frames, positions 2 to 4 show frame 1.
    const std::vector<int> written = {0, 1, 5};
    // The frame each position must show: empty positions 2, 3 and 4 repeat frame 1, the last one
    // written before them.
    const int shown[] = {0, 1, 1, 1, 1, 5};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.codec << std::dec << (c.format == pf32bit ? " 32" : " 24"));
        temp_folder dir;
        record_clip(dir / "clip.avi", c.codec, width, height, c.format, written);
        AVIFrameUnpackT reader;
        ASSERT_TRUE(reader.open((dir / "clip.avi").c_str()));
        EXPECT_TRUE(reader.can_decode());
        EXPECT_EQ(reader.info.dwWidth, DWORD(width));
        EXPECT_EQ(reader.info.dwHeight, DWORD(height));
        ASSERT_EQ(reader.frame_count(), 6);
        for (int n = 0; n < 6; ++n) {
            auto dest = sentinel_frame();
            ASSERT_TRUE(reader.read_frame(n, dest.data(), dest.size())) << "frame " << n;
            EXPECT_TRUE(avi_test::shows_frame(dest.data(), width, height, shown[n], c.tolerance))
                << "frame " << n;
            EXPECT_EQ(reader.header.biWidth, width);
            EXPECT_EQ(reader.header.biHeight, height);
            // Whatever format was recorded, 32-bit included, the reader hands out 24-bit frames of
            // frame_bytes.
            EXPECT_EQ(reader.header.biBitCount, 24);
            EXPECT_EQ(reader.header.biSizeImage, frame_bytes);
        }
        auto dest = sentinel_frame();
        // Positions 6 and -1 lie outside the six frames. Both reads fail, and dest must still
        // equal the sentinel.
        EXPECT_FALSE(reader.read_frame(6, dest.data(), dest.size()));
        EXPECT_FALSE(reader.read_frame(-1, dest.data(), dest.size()));
        EXPECT_EQ(dest, sentinel_frame()) << "a failed read leaves the bitmap alone";
    }
}

TEST(AviFrameReader, ClipWithoutFramesOpensAndReadsNothing) {
    temp_folder dir;
    // Recording with an empty frame list gives a clip that opens with a count of 0, and reading
    // frame 0 fails.
    record_clip(dir / "empty.avi", MJPG, width, height, pf24bit, {});
    AVIFrameUnpackT reader;
    ASSERT_TRUE(reader.open((dir / "empty.avi").c_str()));
    EXPECT_EQ(reader.frame_count(), 0);
    auto dest = sentinel_frame();
    EXPECT_FALSE(reader.read_frame(0, dest.data(), dest.size()));
}

TEST(AviFrameReader, ABitmapTooSmallForTheFrameIsNotWrittenTo) {
    temp_folder dir;
    record_clip(dir / "clip.avi", DIB, width, height, pf24bit, {0});
    AVIFrameUnpackT reader;
    ASSERT_TRUE(reader.open((dir / "clip.avi").c_str()));
    // One byte short of frame_bytes: the read is refused without writing a byte, and header keeps
    // its earlier value.
    std::vector<BYTE> small(frame_bytes - 1, 0xA5);
    BITMAPINFOHEADER before = reader.header;
    EXPECT_FALSE(reader.read_frame(0, small.data(), small.size()));
    EXPECT_EQ(small, std::vector<BYTE>(frame_bytes - 1, 0xA5));
    EXPECT_EQ(std::memcmp(&before, &reader.header, sizeof(before)), 0)
        << "the header keeps the last frame read";
}

TEST(AviFrameReader, AFrameThatDoesNotDecodeLeavesTheBitmapAsItWas) {
    temp_folder dir;
    const auto path = dir / "clip.avi";
    record_clip(path, MJPG, width, height, pf24bit, {0, 1});
    // The second frame's JPEG loses its start marker.
    std::vector<char> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::size_t at = 0, found = 0;
    // The bound i + 10 keeps the memcmp and the later bytes at at and at + 1 inside the file.
    for (std::size_t i = 0; i + 10 < bytes.size(); ++i)
        if (std::memcmp(&bytes[i], "00dc", 4) == 0 && ++found == 2) at = i + 8;
    ASSERT_NE(at, 0u);
    ASSERT_EQ(static_cast<unsigned char>(bytes[at]), 0xFF);
    // Zeroing the first two bytes of that frame, the first of which must be FF, makes it fail to
    // decode while frame 0 stays intact.
    bytes[at] = bytes[at + 1] = 0;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    AVIFrameUnpackT reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    auto dest = sentinel_frame();
    ASSERT_TRUE(reader.read_frame(0, dest.data(), dest.size()));
    EXPECT_TRUE(avi_test::shows_frame(dest.data(), width, height, 0, 6));
    // A copy of frame 0 as decoded, compared against after the failed read.
    const auto shown = dest;
    EXPECT_FALSE(reader.read_frame(1, dest.data(), dest.size()));
    EXPECT_EQ(dest, shown) << "the bitmap keeps the frame it showed";
}

// Each bad file is opened right after a good clip. A failed open must therefore also drop the good
// clip's state: file null, no frames and zero width.
TEST(AviFrameReader, FilesThatCannotBeShownLeaveTheReaderClosed) {
    temp_folder dir;
    record_clip(dir / "good.avi", DIB, width, height, pf24bit, {0, 1});
    const auto good = avi_test::file_bytes(dir / "good.avi");
    auto with = [&](auto damage) {
        auto bytes = good;
        damage(bytes);
        return bytes;
    };
    struct bad_case {
        const char* name;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"audio only", avi_test::audio_only_file()},
        {"a JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}},
        {"no frame size", with([](std::vector<BYTE>& b) {
             // Offsets count from the avih id. The 8 skips the id and the size, and 32 and 36 are
             // dwWidth and dwHeight in the main AVI header.
             avi_test::put32(b, avi_test::find_code(b, "avih") + 8 + 32, 0);
             avi_test::put32(b, avi_test::find_code(b, "avih") + 8 + 36, 0);
         })},
        {"stream frames larger than the file says", with([](std::vector<BYTE>& b) {
             // strf holds a BITMAPINFOHEADER, and 4 bytes in is biWidth. Raising it to width + 8
             // makes the stream's frames larger than avih's size.
             avi_test::put32(b, avi_test::find_code(b, "strf") + 8 + 4, width + 8);
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        avi_test::write_bytes(dir / "bad.avi", c.bytes);
        AVIFrameUnpackT reader;
        ASSERT_TRUE(reader.open((dir / "good.avi").c_str()));
        EXPECT_FALSE(reader.open((dir / "bad.avi").c_str()));
        EXPECT_EQ(reader.file, nullptr);
        EXPECT_EQ(reader.frame_count(), 0);
        EXPECT_EQ(reader.info.dwWidth, 0u) << "nothing of the previous clip is left to size a bitmap by";
        auto dest = sentinel_frame();
        EXPECT_FALSE(reader.read_frame(0, dest.data(), dest.size()));
    }
    AVIFrameUnpackT reader;
    // A path that does not exist fails to open and leaves a frame count of 0.
    EXPECT_FALSE(reader.open((dir / "missing.avi").c_str()));
    EXPECT_EQ(reader.frame_count(), 0);
}

TEST(AviFrameReader, ClipWithoutADecoderOpensButReadsFail) {
    temp_folder dir;
    record_clip(dir / "clip.avi", DIB, width, height, pf24bit, {0});
    auto bytes = avi_test::file_bytes(dir / "clip.avi");
    // 16 bytes into the BITMAPINFOHEADER is biCompression. With XVID written there, the file still
    // opens and counts its frame, but can_decode is false and reads fail.
    std::memcpy(bytes.data() + avi_test::find_code(bytes, "strf") + 8 + 16, "XVID", 4);
    avi_test::write_bytes(dir / "xvid.avi", bytes);
    AVIFrameUnpackT reader;
    ASSERT_TRUE(reader.open((dir / "xvid.avi").c_str()));
    EXPECT_FALSE(reader.can_decode());
    EXPECT_EQ(reader.frame_count(), 1);
    auto dest = sentinel_frame();
    EXPECT_FALSE(reader.read_frame(0, dest.data(), dest.size()));
}

TEST(AviFrameReader, StreamStartingLaterIsNumberedFromItsFirstFrame) {
    temp_folder dir;
    record_clip(dir / "clip.avi", DIB, width, height, pf24bit, {0, 1, 2});
    auto bytes = avi_test::file_bytes(dir / "clip.avi");
    // The stream header's dwStart is set to 2. Frame n must still be the nth frame recorded, with
    // no shift by the start.
    avi_test::put32(bytes, avi_test::find_code(bytes, "strh") + 8 + offsetof(AVIStreamHeader, dwStart), 2);
    avi_test::write_bytes(dir / "late.avi", bytes);
    AVIFrameUnpackT reader;
    ASSERT_TRUE(reader.open((dir / "late.avi").c_str()));
    ASSERT_EQ(reader.frame_count(), 3) << "every frame counts, not the length less the start";
    for (int n = 0; n < 3; ++n) {
        auto dest = sentinel_frame();
        ASSERT_TRUE(reader.read_frame(n, dest.data(), dest.size()));
        EXPECT_TRUE(avi_test::shows_frame(dest.data(), width, height, n, 0)) << "frame " << n;
    }
}

// Opening b on the same reader must close a's descriptor, so the count stays one above before.
// close succeeds again on a closed reader and leaves a frame count of 0.
TEST(AviFrameReader, OpeningAnotherClipReleasesTheFirst) {
    temp_folder dir;
    record_clip(dir / "a.avi", DIB, width, height, pf24bit, {0});
    record_clip(dir / "b.avi", DIB, width, height, pf24bit, {0, 1});
    AVIFrameUnpackT reader;
    std::size_t before = open_files();
    ASSERT_TRUE(reader.open((dir / "a.avi").c_str()));
    EXPECT_EQ(open_files(), before + 1);
    ASSERT_TRUE(reader.open((dir / "b.avi").c_str()));
    EXPECT_EQ(open_files(), before + 1) << "the first clip's file is closed";
    EXPECT_EQ(reader.frame_count(), 2);
    EXPECT_TRUE(reader.close());
    EXPECT_EQ(open_files(), before);
    EXPECT_TRUE(reader.close()) << "closing a closed reader does nothing";
    EXPECT_EQ(reader.frame_count(), 0);
}
