// AVI files read back through the AVIFile calls: clips of this layer's writer (AVI 1.0 and OpenDML,
// empty slots, 24- and 32-bit frames, a clip cut short while recording), files made by ffmpeg, and
// damaged files, which must fail or read cleanly but never read outside the file, and hostile ones
// of a large apparent size, which must take few reads and list no frames the file does not hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/vfw/avi_output.h"
#include "platform/vfw/avifile.h"
#include "platform/win32/dib.h"
#include "tests/platform/vfw/avi_bytes.h"
#include "tests/platform/vfw/clip_reader.h"
#include "tests/platform/vfw/clip_writer.h"
#include "tests/platform/vfw/sparse_avi.h"
#include "tests/platform/vfw/test_frames.h"

using namespace avi_test;

namespace {

// Codes the test clips are written with: Motion JPEG, and DIB for uncompressed frames.
constexpr DWORD MJPG = MAKEFOURCC('M', 'J', 'P', 'G');
constexpr DWORD DIB = MAKEFOURCC('D', 'I', 'B', ' ');
// How far a Motion JPEG frame's flat colours may come back from the original.
constexpr int jpeg_tolerance = 6;

// Writes frames coded by their position at the given positions; the slots between stay empty.
void write_coded_clip(const std::string& path, DWORD codec, LONG width, LONG height, WORD bits,
                      const std::vector<LONG>& positions) {
    // A failed ASSERT here returns from this helper only; the calling test carries on.
    clip_writer w(path, codec, rgb_header(width, height, bits));
    ASSERT_EQ(w.format_result, AVIERR_OK);
    for (LONG pos : positions) {
        auto frame = coded_frame(width, height, bits, int(pos));
        ASSERT_EQ(w.write(pos, frame), AVIERR_OK);
    }
}

// The position whose frame an empty slot shows: the last written one at or before it.
LONG shown_position(const std::vector<LONG>& written, LONG pos) {
    // Gives -1 when nothing is written at or before pos. With written {0, 1, 5, 6}, positions 2, 3
    // and 4 give 1, and 5 gives 5.
    LONG shown = -1;
    for (LONG w : written)
        if (w <= pos) shown = w;
    return shown;
}

// Frames ffmpeg decodes from a file, as top-down packed BGR rows of width x height.
std::vector<std::vector<BYTE>> ffmpeg_frames(const std::string& path, int width, int height) {
    // ffmpeg writes every decoded frame one after another as packed bgr24 into a side file, which
    // is then cut into frames of width x height x 3 bytes (96 x 64 gives 18432). A partial frame
    // at the end is dropped.
    std::string raw = path + ".bgr";
    std::string command = "ffmpeg -v error -y -i '" + path + "' -f rawvideo -pix_fmt bgr24 '" + raw + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<BYTE> all = file_bytes(raw);
    std::size_t size = std::size_t(width) * height * 3;
    std::vector<std::vector<BYTE>> frames;
    for (std::size_t at = 0; at + size <= all.size(); at += size)
        frames.emplace_back(all.begin() + std::ptrdiff_t(at), all.begin() + std::ptrdiff_t(at + size));
    return frames;
}

// A decoded bottom-up padded 24-bit frame as top-down packed rows, to compare with ffmpeg's.
std::vector<BYTE> top_down_packed(const BYTE* bits, LONG width, LONG height) {
    // Rows are taken from the last in memory to the first, since the frame is bottom-up, and each
    // keeps only its width x 3 pixel bytes. For width 66 that is 198 bytes, and the row padding is
    // left out.
    DWORD stride = tvx::win32::dib_stride(width, 24);
    std::vector<BYTE> out;
    for (LONG y = height - 1; y >= 0; --y)
        out.insert(out.end(), bits + std::size_t(y) * stride,
                   bits + std::size_t(y) * stride + std::size_t(width) * 3);
    return out;
}

} // namespace

// Every codec and depth comes back as a 24-bit BI_RGB frame, and flat-coloured frames from Motion
// JPEG are compared within jpeg_tolerance. Positions 2, 3 and 4 were never written, so they must
// show frame 1.
TEST(AviReader, ReadsEveryFrameOfOurClipsAndShowsTheFrameBeforeAnEmptySlot) {
    struct clip_case {
        DWORD codec;
        WORD bits;
        int tolerance;
    } cases[] = {{DIB, 24, 0}, {DIB, 32, 0}, {MJPG, 24, jpeg_tolerance}, {MJPG, 32, jpeg_tolerance}};
    const std::vector<LONG> written = {0, 1, 5, 6};
    // 66 x 3 = 198 bytes is not a multiple of four, so the padding path of 24-bit rows is
    // exercised.
    const LONG width = 66, height = 48; // 24-bit rows padded to whole words
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.codec << std::dec << " " << c.bits << " bits");
        temp_folder dir;
        write_coded_clip(dir / "clip.avi", c.codec, width, height, c.bits, written);
        clip_reader r(dir / "clip.avi");
        ASSERT_EQ(r.open_result, AVIERR_OK);
        ASSERT_EQ(r.stream_result, AVIERR_OK);
        EXPECT_EQ(r.start, 0);
        // The length runs to the last written position: 6 + 1 = 7.
        EXPECT_EQ(r.length, 7);
        ASSERT_NE(r.frames, nullptr);
        AVIFILEINFOA info{};
        ASSERT_EQ(AVIFileInfoA(r.file, &info, sizeof(info)), AVIERR_OK);
        EXPECT_EQ(info.dwWidth, DWORD(width));
        EXPECT_EQ(info.dwHeight, DWORD(height));
        for (LONG pos = 0; pos < 7; ++pos) {
            const BITMAPINFOHEADER* dib = r.frame(pos);
            ASSERT_NE(dib, nullptr) << "position " << pos;
            EXPECT_EQ(dib->biSize, sizeof(BITMAPINFOHEADER));
            EXPECT_EQ(dib->biWidth, width);
            EXPECT_EQ(dib->biHeight, height);
            EXPECT_EQ(dib->biBitCount, 24);
            EXPECT_EQ(dib->biCompression, DWORD(BI_RGB));
            EXPECT_EQ(dib->biSizeImage, tvx::win32::dib_stride(width, 24) * height);
            EXPECT_TRUE(shows_frame(clip_reader::pixels(dib), width, height, shown_position(written, pos),
                                    c.tolerance))
                << "position " << pos;
        }
        // Positions one past the end and before the start give no frame.
        EXPECT_EQ(r.frame(7), nullptr);
        EXPECT_EQ(r.frame(-1), nullptr);
        if (c.codec == DIB) {
            // Uncompressed frames come back exactly, whatever the order they are asked for in.
            for (LONG pos : {6, 0, 5}) {
                auto original = coded_frame(width, height, c.bits, int(pos));
                // A 32-bit source comes back as 24 bits, so it is compared with the same coded
                // frame written at 24 bits.
                auto expected = c.bits == 24 ? original : coded_frame(width, height, 24, int(pos));
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), clip_reader::pixels(r.frame(pos))));
            }
        }
    }
}

// No frames written: the stream still opens, with length 0 and no frame at 0.
TEST(AviReader, StreamWithoutFramesOpensWithLengthZero) {
    temp_folder dir;
    write_coded_clip(dir / "empty.avi", MJPG, 32, 32, 24, {});
    clip_reader r(dir / "empty.avi");
    ASSERT_EQ(r.open_result, AVIERR_OK);
    EXPECT_EQ(r.length, 0);
    EXPECT_EQ(r.frame(0), nullptr);
}

TEST(AviReader, OpenDmlClipReadsAcrossItsSegmentsAlsoWhenCutShortWhileRecording) {
    // At 64 x 48 x 3 = 9216 bytes a frame, the limit forces the clip into several RIFF segments.
    tvx::vfw::set_avi_size_limit(64 * 1024); // about six frames of 64 x 48 x 24 per segment
    temp_folder dir;
    const LONG width = 64, height = 48;
    std::vector<LONG> written;
    {
        clip_writer w(dir / "long.avi", DIB, rgb_header(width, height, 24));
        ASSERT_EQ(w.format_result, AVIERR_OK);
        // Steps by 2 after 3, 10, 17 and 24, leaving slots 4, 11, 18 and 25 empty; the last frame
        // written is 29.
        for (LONG pos = 0; pos < 30; pos += pos % 7 == 3 ? 2 : 1) {
            auto frame = coded_frame(width, height, 24, int(pos));
            ASSERT_EQ(w.write(pos, frame), AVIERR_OK);
            written.push_back(pos);
            // What a crash right after this frame leaves behind: the last segment has no index yet.
            if (pos == 20) std::filesystem::copy_file(dir / "long.avi", dir / "cut.avi");
        }
    }
    // The limit is put back to 0 before the files are read.
    tvx::vfw::set_avi_size_limit(0);
    // Over three times the limit means the clip holds more than three segments.
    ASSERT_EQ(file_bytes(dir / "long.avi").size() > 3 * 64 * 1024, true) << "the clip spans several segments";

    struct file_case {
        const char* name;
        LONG length;
    } cases[] = {{"long.avi", written.back() + 1}, {"cut.avi", 21}};
    for (const auto& f : cases) {
        SCOPED_TRACE(f.name);
        clip_reader r(dir / f.name);
        ASSERT_EQ(r.open_result, AVIERR_OK);
        ASSERT_EQ(r.length, f.length);
        for (LONG pos = 0; pos < f.length; ++pos) {
            const BITMAPINFOHEADER* dib = r.frame(pos);
            ASSERT_NE(dib, nullptr) << "position " << pos;
            auto expected = coded_frame(width, height, 24, int(shown_position(written, pos)));
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), clip_reader::pixels(dib)))
                << "position " << pos;
        }
    }

    // A super index that points outside the file is not followed; the frames are still found.
    std::vector<BYTE> bytes = file_bytes(dir / "long.avi");
    // indx + 8 is the super index header; the first entry follows it, and its first four bytes are
    // the low half of qwOffset.
    std::size_t indx = find_code(bytes, "indx");
    put32(bytes, indx + 8 + sizeof(AVISUPERINDEXHEADER), 0xFFFFFF00u);
    write_bytes(dir / "bad_indx.avi", bytes);
    clip_reader r(dir / "bad_indx.avi");
    ASSERT_EQ(r.open_result, AVIERR_OK);
    EXPECT_EQ(r.length, written.back() + 1);
    EXPECT_TRUE(
        shows_frame(clip_reader::pixels(r.frame(written.back())), width, height, int(written.back()), 0));

    // A super index that lists one standard index in every slot would list its frames hundreds of
    // times over (a small file, a list of millions of frames): it is refused, and the frames walked.
    bytes = file_bytes(dir / "long.avi");
    // Offset 4 of the super index header is nEntriesInUse. It is set to max_segments and entry 0
    // is copied into every slot from 1 up.
    const std::size_t entries = indx + 8 + sizeof(AVISUPERINDEXHEADER);
    put32(bytes, indx + 8 + 4, tvx::vfw::max_segments);
    for (DWORD i = 1; i < tvx::vfw::max_segments; ++i)
        std::memcpy(bytes.data() + entries + i * sizeof(AVISUPERINDEXENTRY), bytes.data() + entries,
                    sizeof(AVISUPERINDEXENTRY));
    write_bytes(dir / "repeated_indx.avi", bytes);
    clip_reader repeated(dir / "repeated_indx.avi");
    ASSERT_EQ(repeated.open_result, AVIERR_OK);
    EXPECT_EQ(repeated.length, written.back() + 1);
    // Walking the file must still find every position, so none of them may come back empty.
    for (LONG pos = 0; pos <= written.back(); ++pos)
        ASSERT_NE(repeated.frame(pos), nullptr) << "position " << pos;
}

// Both a raw and a Motion JPEG clip from ffmpeg must decode as ffmpeg itself decodes them.
// min_psnr is the floor against the same frame and the ceiling against the one before it.
TEST(AviReader, ReadsFilesMadeByFfmpeg) {
    struct ffmpeg_case {
        const char* codec_options;
        double min_psnr; // against ffmpeg's own decoding; 99 for identical
    } cases[] = {{"-c:v rawvideo -pix_fmt bgr24", 99.0}, {"-c:v mjpeg -q:v 3", 40.0}};
    const int width = 96, height = 64, count = 12;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec_options);
        temp_folder dir;
        std::string path = dir / "ffmpeg.avi";
        // Softened so that two JPEG decoders agree closely (about 50 dB); the picture still moves from frame
        // to frame, so that neighbours differ (about 30 dB).
        std::string command =
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=25,gblur=sigma=1.5 -frames:v " +
            std::to_string(count) + " " + c.codec_options + " '" + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        auto expected = ffmpeg_frames(path, width, height);
        ASSERT_EQ(expected.size(), std::size_t(count));

        clip_reader r(path);
        ASSERT_EQ(r.open_result, AVIERR_OK);
        ASSERT_EQ(r.length, count);
        ASSERT_NE(r.frames, nullptr);
        for (LONG pos = 0; pos < count; ++pos) {
            const BITMAPINFOHEADER* dib = r.frame(pos);
            ASSERT_NE(dib, nullptr) << "frame " << pos;
            ASSERT_EQ(dib->biHeight, height);
            auto ours = top_down_packed(clip_reader::pixels(dib), width, height);
            EXPECT_GE(psnr(ours, expected[std::size_t(pos)]), c.min_psnr) << "frame " << pos;
            // Checking the frame before catches a reader that returns one frame for two positions.
            if (pos > 0) { // the frames move: a frame read twice would match its neighbour's
                EXPECT_LT(psnr(ours, expected[std::size_t(pos - 1)]), c.min_psnr) << "frame " << pos;
            }
        }
    }
}

namespace {

// A small clip of ours: 16 x 16 uncompressed frames at positions 0, 1 and 3.
const std::vector<LONG> small_positions = {0, 1, 3};

// Positions 0, 1 and 3 give a clip of length 4, with slot 2 empty.
std::vector<BYTE> small_clip(const temp_folder& dir) {
    std::string path = dir / "small.avi";
    write_coded_clip(path, DIB, 16, 16, 24, small_positions);
    return file_bytes(path);
}

// Frames of a clip that come back, among positions 0 .. length - 1; -1 when no stream opens.
struct read_result {
    // The defaults are what a failed open must report, so an expected result that names only the
    // open code also checks length -1, no decoder and nothing readable.
    HRESULT open = AVIERR_ERROR;
    LONG length = -1;
    bool decoder = false;
    int readable = 0;
};

// readable counts the positions from 0 to length - 1 that give a frame; a length of -1 or 0 reads
// nothing.
read_result read_all(const std::string& path) {
    clip_reader r(path);
    read_result out;
    out.open = r.open_result;
    out.length = r.length;
    out.decoder = r.frames != nullptr;
    for (LONG pos = 0; pos < r.length; ++pos)
        if (r.frame(pos) != nullptr) ++out.readable;
    return out;
}

} // namespace

// Offsets used by the cases: strf + 8 is the bitmap header, whose biWidth, biHeight and
// biCompression lie 4, 8 and 16 bytes in, and strf + 4 is the chunk's size. avih + 8 + 32 is the
// main header's dwWidth. idx1 + 8 + 16 is the second index entry (entries are 16 bytes), and its
// chunk offset lies 8 bytes in.
TEST(AviReaderDamagedFiles, FailOrReadCleanly) {
    temp_folder dir;
    const std::vector<BYTE> good = small_clip(dir);
    using mutation = std::function<void(std::vector<BYTE>&)>;
    struct damage_case {
        const char* name;
        mutation damage;
        read_result expected;
    } cases[] = {
        {"intact", [](std::vector<BYTE>&) {}, {AVIERR_OK, 4, true, 4}},
        {"empty file", [](std::vector<BYTE>& b) { b.clear(); }, {AVIERR_BADFORMAT}},
        {"not RIFF", [](std::vector<BYTE>& b) { b[0] = 0xFF, b[1] = 0xD8; }, {AVIERR_BADFORMAT}},
        {"RIFF of another kind",
         [](std::vector<BYTE>& b) { std::memcpy(b.data() + 8, "WAVE", 4); },
         {AVIERR_BADFORMAT}},
        {"cut inside the headers", [](std::vector<BYTE>& b) { b.resize(200); }, {AVIERR_BADFORMAT}},
        {"cut inside the last frame",
         [](std::vector<BYTE>& b) { b.resize(find_code(b, "idx1") - 10); },
         {AVIERR_OK, 3, true, 3}},
        {"unknown chunk before the frames",
         [](std::vector<BYTE>& b) { std::memcpy(b.data() + find_code(b, "JUNK"), "clid", 4); },
         {AVIERR_OK, 4, true, 4}},
        {"movi list past the end",
         [](std::vector<BYTE>& b) { put32(b, find_code(b, "movi") - 4, 0xFFFFFFF0u); },
         {AVIERR_OK, 4, true, 4}},
        {"RIFF past the end",
         [](std::vector<BYTE>& b) { put32(b, 4, 0xFFFFFFF0u); },
         {AVIERR_OK, 4, true, 4}},
        // One damaged size hides no other frame: with the index, and walking when there is none.
        {"frame chunk past the end",
         [](std::vector<BYTE>& b) { put32(b, find_code(b, "00db", find_code(b, "movi")) + 4, 0x7FFFFFFFu); },
         {AVIERR_OK, 4, true, 3}},
        {"frame chunk past the end, no index",
         [](std::vector<BYTE>& b) {
             // Gives the first frame in the movi list a size far past the file's end.
             put32(b, find_code(b, "00db", find_code(b, "movi")) + 4, 0x7FFFFFFFu);
             // Renaming idx1 to JUNK leaves the reader no index, so it must walk the chunks.
             std::memcpy(b.data() + find_code(b, "idx1"), "JUNK", 4);
         },
         {AVIERR_OK, 4, true, 3}},
        {"index entry outside the file",
         [](std::vector<BYTE>& b) { put32(b, find_code(b, "idx1") + 8 + 16 + 8, 0x7FFFFFF0u); },
         {AVIERR_OK, 4, true, 4}},
        {"index entry into a frame's pixels",
         [](std::vector<BYTE>& b) {
             // The second entry, which is frame 1's, is shifted 12 bytes so that it points inside
             // a frame's pixels instead of at a chunk header.
             std::size_t entry = find_code(b, "idx1") + 8 + 16;
             DWORD offset;
             std::memcpy(&offset, b.data() + entry + 8, 4);
             // Frame 1 is lost, and so is slot 2, which shows frame 1, leaving 4 - 2 = 2 readable
             // positions.
             put32(b, entry + 8, offset + 12);
         },
         {AVIERR_OK, 4, true, 2}},
        {"frame width beyond the limit",
         [](std::vector<BYTE>& b) { put32(b, find_code(b, "avih") + 8 + 32, 100000); },
         {AVIERR_BADFORMAT}},
        {"frame height beyond the limit",
         [](std::vector<BYTE>& b) { put32(b, find_code(b, "strf") + 8 + 8, DWORD(-70000)); },
         {AVIERR_BADFORMAT}},
        {"too many pixels",
         [](std::vector<BYTE>& b) {
             // 8000 x 8000 is 64 million pixels, while each side on its own stays under the
             // single-side limits tested above.
             put32(b, find_code(b, "strf") + 8 + 4, 8000);
             put32(b, find_code(b, "strf") + 8 + 8, 8000);
         },
         {AVIERR_BADFORMAT}},
        {"frame width 0",
         [](std::vector<BYTE>& b) { put32(b, find_code(b, "strf") + 8 + 4, 0); },
         {AVIERR_OK, 4, false, 0}},
        {"format shorter than a bitmap header",
         [](std::vector<BYTE>& b) { put32(b, find_code(b, "strf") + 4, 20); },
         {AVIERR_BADFORMAT}},
        {"header size beyond the format",
         [](std::vector<BYTE>& b) { put32(b, find_code(b, "strf") + 8, 4000); },
         {AVIERR_BADFORMAT}},
        {"unknown codec",
         [](std::vector<BYTE>& b) { std::memcpy(b.data() + find_code(b, "strf") + 8 + 16, "XVID", 4); },
         {AVIERR_OK, 4, false, 0}},
        {"audio only", [](std::vector<BYTE>& b) { b = audio_only_file(); }, {AVIERR_OK, -1, false, 0}},
    };
    // Each case starts again from the intact bytes and overwrites the same path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> bytes = good;
        c.damage(bytes);
        std::string path = dir / "damaged.avi";
        write_bytes(path, bytes);
        read_result got = read_all(path);
        EXPECT_EQ(got.open, c.expected.open);
        EXPECT_EQ(got.length, c.expected.length);
        EXPECT_EQ(got.decoder, c.expected.decoder);
        EXPECT_EQ(got.readable, c.expected.readable);
    }
    // A missing file and a folder both fail at opening, before any format check.
    EXPECT_EQ(read_all(dir / "missing.avi").open, AVIERR_FILEOPEN);
    EXPECT_EQ(read_all(dir.path().string()).open, AVIERR_FILEOPEN) << "a folder is not a clip";
}

// Shrinks the intact clip one byte at a time, from one byte short of whole down to empty. At each
// cut the length and the readable count must equal the number of sample chunks that end at or
// before it.
TEST(AviReaderDamagedFiles, ACutAnywhereKeepsEveryWholeFrameBeforeIt) {
    temp_folder dir;
    const std::vector<BYTE> good = small_clip(dir);
    const std::size_t first_frame = find_code(good, "00db", find_code(good, "movi"));
    // An 8-byte header plus 16 x 16 x 3 = 768 pixel bytes, which needs no padding, gives 776 bytes
    // for each frame chunk.
    const std::size_t frame_chunk = 8 + 16 * 16 * 3;
    // Where each sample's chunk ends: frame 0, frame 1, the empty slot 2 and frame 3.
    const std::size_t sample_ends[] = {first_frame + frame_chunk, first_frame + 2 * frame_chunk,
                                       first_frame + 2 * frame_chunk + 8, first_frame + 3 * frame_chunk + 8};
    std::string path = dir / "cut.avi";
    write_bytes(path, good);
    // The file is cut in place each time, so each pass is one byte shorter than the last.
    for (std::size_t cut = good.size(); cut-- > 0;) {
        std::filesystem::resize_file(path, cut);
        read_result got = read_all(path);
        // Before the first frame, opening may fail or succeed, but it must never produce a frame.
        if (cut < first_frame) {
            if (got.open == AVIERR_OK) {
                EXPECT_EQ(got.readable, 0) << "cut at " << cut;
            }
            continue;
        }
        ASSERT_EQ(got.open, AVIERR_OK) << "cut at " << cut;
        // The empty slot is a bare 8-byte header, so it counts once those 8 bytes are in. A cut at
        // first_frame + 1560 therefore gives 2, and one at first_frame + 1560 + 8 gives 3.
        int whole = int(std::count_if(std::begin(sample_ends), std::end(sample_ends),
                                      [&](std::size_t end) { return end <= cut; }));
        EXPECT_EQ(got.length, whole) << "cut at " << cut;
        EXPECT_EQ(got.readable, whole) << "cut at " << cut;
    }
}

namespace {

// Sizes of holes and frames, in bytes.
constexpr std::uint64_t MiB = std::uint64_t(1) << 20;
constexpr DWORD frame_code = MAKEFOURCC('0', '0', 'd', 'b');

// An idx1 of the entries given (frame chunks, by where their headers lie).
void put_idx1(sparse_avi& f, const std::vector<std::uint64_t>& chunks, DWORD size = sparse_frame_bytes) {
    // Each entry's offset is its chunk's place less f.movi_code.
    f.code("idx1"), f.dword(DWORD(chunks.size() * sizeof(AVIINDEXENTRY)));
    for (std::uint64_t at : chunks) {
        AVIINDEXENTRY e{frame_code, AVIIF_KEYFRAME, DWORD(at - f.movi_code), size};
        f.bytes(&e, sizeof e);
    }
}

// A standard index at the file's end whose entries name the chunks given, then `zeros` zero
// entries (a hole); the super index's one entry names it.
void put_standard_index(sparse_avi& f, const std::vector<std::uint64_t>& chunks, std::uint64_t zeros = 0) {
    // The entry offsets name each chunk's data, 8 bytes past its header, relative to the base
    // written in the header. The zero entries are skipped over rather than written. The super
    // index entry is then patched to hold this index's 64-bit place, its size and its entry count
    // as duration: 2^26 zero entries make a hole of 512 MiB.
    const std::uint64_t at = f.end(), entries = chunks.size() + zeros;
    f.code("ix00"), f.dword(DWORD(sizeof(AVISTDINDEXHEADER) + entries * sizeof(AVISTDINDEXENTRY)));
    AVISTDINDEXHEADER h{2, 0, AVI_INDEX_OF_CHUNKS, DWORD(entries), frame_code, f.movi_code, 0};
    f.bytes(&h, sizeof h);
    for (std::uint64_t chunk : chunks) {
        AVISTDINDEXENTRY e{DWORD(chunk + 8 - f.movi_code), sparse_frame_bytes};
        f.bytes(&e, sizeof e);
    }
    f.skip(zeros * sizeof(AVISTDINDEXENTRY));
    f.patch32(f.super_at, DWORD(at));
    f.patch32(f.super_at + 4, DWORD(at >> 32));
    f.patch32(f.super_at + 8, DWORD(f.end() - at));
    f.patch32(f.super_at + 12, DWORD(entries));
}

// Three frames; their chunks' places.
std::vector<std::uint64_t> three_frames(sparse_avi& f) {
    // Returns the chunk places that f.frame gives for frames 0, 1 and 2.
    return {f.frame(0), f.frame(1), f.frame(2)};
}

} // namespace

// Each file is made sparse so that its apparent size is huge while little is on disk. The reader
// must answer with bounded work, never listing frames from holes or repeated entries.
TEST(AviReaderHostileFiles, TakeFewReadsAndListOnlyTheFramesTheFileHolds) {
    struct hostile_case {
        const char* name;
        std::function<void(const std::string&)> make;
        read_result expected;
    } cases[] = {
        {"a movi list that begins with a 1 GiB hole, no index",
         [](const std::string& path) {
             sparse_avi f;
             f.headers(3);
             f.skip(1024 * MiB);
             three_frames(f);
             f.write(path);
         },
         {AVIERR_OK, 0, true, 0}},
        {"a hole of 64 MiB between the headers and the movi list",
         [](const std::string& path) {
             sparse_avi f;
             f.headers(3, {}, false);
             f.skip(64 * MiB);
             f.open_movi_list();
             three_frames(f);
             f.write(path);
         },
         {AVIERR_BADFORMAT}},
        {"an indexed clip whose second movi list is 1 GiB of zeros",
         [](const std::string& path) {
             sparse_avi f;
             f.headers(3);
             auto chunks = three_frames(f);
             const std::uint64_t movi_end = f.end();
             put_idx1(f, chunks);
             const std::uint64_t riff = f.list("RIFF", "AVIX");
             f.list("LIST", "movi");
             f.skip(1024 * MiB);
             // The AVIX RIFF is given a size that takes in the whole 1 GiB hole of its movi list.
             f.patch32(riff, DWORD(1024 * MiB + 12));
             f.write(path, 0, movi_end);
         },
         {AVIERR_OK, 3, true, 3}},
        {"a standard index of 2^26 zero entries in a hole",
         [](const std::string& path) {
             sparse_avi f;
             f.headers(3, {{0, 0, 0}});
             put_standard_index(f, three_frames(f), std::uint64_t(1) << 26);
             f.write(path);
         },
         {AVIERR_OK, 3, true, 3}},
        {"a standard index of more frames than the headers give",
         [](const std::string& path) {
             sparse_avi f;
             f.headers(3, {{0, 0, 0}});
             auto chunks = three_frames(f);
             // The last two entries point 16 bytes into frames 0 and 1.
             put_standard_index(f, {chunks[0], chunks[1], chunks[2], chunks[0] + 16, chunks[1] + 16});
             f.write(path);
         },
         {AVIERR_OK, 3, true, 3}},
        {"an idx1 of more frames than the headers give",
         [](const std::string& path) {
             sparse_avi f;
             f.headers(3);
             auto chunks = three_frames(f);
             const std::uint64_t movi_end = f.end();
             put_idx1(f, {chunks[0], chunks[1], chunks[2], chunks[0] + 16, chunks[1] + 16});
             f.write(path, 0, movi_end);
         },
         {AVIERR_OK, 3, true, 3}},
        {"an idx1 of 1 GiB of zero entries",
         [](const std::string& path) {
             sparse_avi f;
             f.headers(3);
             auto chunks = three_frames(f);
             const std::uint64_t movi_end = f.end();
             // The size covers the hole and then the three real entries, so those entries lie
             // after 1 GiB of zero entries.
             f.code("idx1"), f.dword(DWORD(1024 * MiB + 3 * sizeof(AVIINDEXENTRY)));
             f.skip(1024 * MiB);
             for (std::uint64_t at : chunks) {
                 AVIINDEXENTRY e{frame_code, AVIIF_KEYFRAME, DWORD(at - f.movi_code), sparse_frame_bytes};
                 f.bytes(&e, sizeof e);
             }
             f.write(path, 0, movi_end);
         },
         {AVIERR_OK, 3, true, 3}},
        {"an idx1 that names one frame 1000 times",
         [](const std::string& path) {
             sparse_avi f;
             f.headers(1000);
             auto chunks = three_frames(f);
             const std::uint64_t movi_end = f.end();
             // One thousand entries that all name frame 1, while the headers claim 1000 frames.
             put_idx1(f, std::vector<std::uint64_t>(1000, chunks[1]));
             f.write(path, 0, movi_end);
         },
         {AVIERR_OK, 3, true, 3}},
        {"a frame of 1000 MiB in the index and in its chunk",
         [](const std::string& path) {
             sparse_avi f;
             f.headers(2);
             const std::uint64_t big = f.end();
             f.code("00db"), f.dword(DWORD(1000 * MiB));
             f.skip(1000 * MiB);
             const std::uint64_t small = f.frame(7);
             const std::uint64_t movi_end = f.end();
             f.code("idx1"), f.dword(2 * sizeof(AVIINDEXENTRY));
             AVIINDEXENTRY e[2] = {
                 {frame_code, AVIIF_KEYFRAME, DWORD(big - f.movi_code), DWORD(1000 * MiB)},
                 {frame_code, AVIIF_KEYFRAME, DWORD(small - f.movi_code), sparse_frame_bytes}};
             f.bytes(e, sizeof e);
             f.write(path, 0, movi_end);
         },
         {AVIERR_OK, 2, true, 1}},
    };
    temp_folder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "hostile.avi";
        c.make(path);
        // Counts the calls and bytes read while the file is opened and every position is read.
        const io_counts before = io_counts::now();
        read_result got = read_all(path);
        const io_counts used = io_counts::now() - before;
        EXPECT_EQ(got.open, c.expected.open);
        EXPECT_EQ(got.length, c.expected.length);
        EXPECT_EQ(got.decoder, c.expected.decoder);
        EXPECT_EQ(got.readable, c.expected.readable);
        // A walk of the zeros 8 bytes a read takes millions of reads; reading a hole whole, or a
        // frame of 1000 MiB, reads as many bytes.
        EXPECT_LT(used.calls, 1000u);
        EXPECT_LT(used.bytes, 4 * MiB);
    }
}
