// Huffman tables fitted to a clip's frames: every symbol stays codable, every frame stays a JPEG that
// decodes on its own, to the same picture as with libjpeg's standard tables.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "platform/vfw/jpeg_frames.h"
#include "platform/vfw/jpeg_tables.h"
#include "tests/media_tools.h"
#include "tests/temp_folder.h"

namespace {

using tvx::vfw::huffman_class;

// libjpeg's standard tables: DC luma, DC chroma, AC luma, AC chroma.
std::array<JHUFF_TBL, 4> standard_tables() {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // jpeg_set_defaults reads in_color_space to choose its colour defaults, so the colour space
    // has to be set before the call.
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // The tables are copied by value because jpeg_destroy_compress frees the compressor's own
    // copies. Slot 0 is luma and slot 1 is chroma, which gives the order DC luma, DC chroma, AC
    // luma, AC chroma.
    std::array<JHUFF_TBL, 4> t{*info.dc_huff_tbl_ptrs[0], *info.dc_huff_tbl_ptrs[1],
                               *info.ac_huff_tbl_ptrs[0], *info.ac_huff_tbl_ptrs[1]};
    jpeg_destroy_compress(&info);
    return t;
}

// A table that codes only `symbols`, with the given lengths.
JHUFF_TBL table_of(const std::vector<std::pair<int, int>>& symbol_lengths) {
    // Symbols go into huffval shortest first, from length 1 to 16, and in the given order within a
    // length, which is the order JPEG assigns canonical codes. bits[l] counts the symbols of
    // length l and bits[0] stays 0. For example {{0,1},{1,2},{5,2}} gives bits[1]=1, bits[2]=2 and
    // huffval 0,1,5. A length outside 1..16 is dropped.
    JHUFF_TBL t{};
    int k = 0;
    for (int l = 1; l <= 16; ++l)
        for (auto [symbol, length] : symbol_lengths)
            if (length == l) {
                ++t.bits[l];
                t.huffval[k++] = UINT8(symbol);
            }
    return t;
}

// This reverses table_of by walking bits[1..16] against huffval in order. A symbol listed twice
// keeps only its later, longer length, so the map can hold fewer entries than the table.
std::map<int, int> lengths_of(const JHUFF_TBL& t) {
    std::map<int, int> lengths;
    int k = 0;
    for (int l = 1; l <= 16; ++l)
        for (int i = 0; i < t.bits[l]; ++i)
            lengths[t.huffval[k++]] = l;
    return lengths;
}

// DC codes the size categories 0..11. AC codes end of block (0x00), the run of sixteen zeros
// (0xF0), and run<<4|size for runs 0..15 and sizes 1..10, such as 0x11 for run 1, size 1. That
// makes 2 + 160 = 162 symbols.
std::set<int> codable(huffman_class kind) {
    std::set<int> s;
    if (kind == huffman_class::dc) {
        for (int c = 0; c <= 11; ++c)
            s.insert(c);
        return s;
    }
    s = {0x00, 0xF0};
    for (int run = 0; run < 16; ++run)
        for (int size = 1; size <= 10; ++size)
            s.insert(run << 4 | size);
    return s;
}

TEST(FittedHuffmanTables, WidenedTablesCodeEverySymbolAndKeepTheFittedLengths) {
    const std::array<JHUFF_TBL, 4> standard = standard_tables();
    struct {
        const char* name;
        JHUFF_TBL fitted;
        huffman_class kind;
        // prior refers into `standard`, which outlives every case.
        const JHUFF_TBL& prior;
    } cases[] = {
        {"DC, one category", table_of({{0, 1}}), huffman_class::dc, standard[0]},
        {"DC, three categories", table_of({{0, 1}, {1, 2}, {5, 2}}), huffman_class::dc, standard[1]},
        {"AC, end of block only", table_of({{0x00, 1}}), huffman_class::ac, standard[2]},
        {"AC, a flat picture's", table_of({{0x00, 1}, {0x01, 2}, {0x11, 3}, {0xF0, 3}}), huffman_class::ac,
         standard[3]},
        {"AC, the standard table itself", standard[2], huffman_class::ac, standard[2]},
        {"DC, the standard table itself", standard[0], huffman_class::dc, standard[0]},
    };
    for (auto& c : cases) {
        const std::map<int, int> fitted = lengths_of(c.fitted);
        // widen_huffman_table changes the table in place, so it works on a copy and the fitted
        // lengths stay readable for comparison.
        JHUFF_TBL t = c.fitted;
        tvx::vfw::widen_huffman_table(t, c.prior, c.kind);
        const std::map<int, int> widened = lengths_of(t);
        std::set<int> symbols;
        double kraft = 0;
        // The Kraft sum adds 2^-length for each code. It must end strictly below 1 because JPEG
        // reserves the code of all ones, so a full code tree would leave no room for it.
        for (auto [symbol, length] : widened) {
            symbols.insert(symbol);
            kraft += std::ldexp(1.0, -length);
        }
        int total = 0;
        for (int l = 1; l <= 16; ++l)
            total += t.bits[l];
        EXPECT_EQ(t.bits[0], 0) << c.name;
        // lengths_of keeps one entry per symbol, so a count in bits that exceeds the map size
        // means a symbol appears twice.
        EXPECT_EQ(total, int(widened.size())) << c.name << ": a symbol listed twice";
        EXPECT_EQ(symbols, codable(c.kind)) << c.name;
        EXPECT_LT(kraft, 1.0) << c.name << ": the code of all ones is forbidden";
        // Widening may lengthen a fitted symbol's code by at most two bits.
        for (auto [symbol, length] : fitted)
            EXPECT_LE(widened.at(symbol), length + 2) << c.name << ", symbol " << symbol;
        // With sent_table false, libjpeg writes this table into each frame it compresses.
        EXPECT_FALSE(t.sent_table) << c.name << ": every frame writes its tables";
    }
}

constexpr LONG width = 96, height = 64;

// Kind 0 is flat, kind 1 is noise from the top byte of a linear congruential step, and any other
// kind is a gradient. The seed depends on the kind and steps for every byte. i/3 is the pixel
// index.
std::vector<BYTE> frame_of(int kind) {
    std::vector<BYTE> f(std::size_t(width) * height * 3);
    std::uint32_t seed = 7 + kind;
    for (std::size_t i = 0; i < f.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int x = int(i / 3 % width), y = int(i / 3 / width);
        // The gradient wraps: at x=95, y=63 it is (252 + 126) % 256 = 122.
        f[i] = kind == 0   ? BYTE(128)                              // flat: a handful of symbols
               : kind == 1 ? BYTE(seed >> 24)                       // noise: large coefficients everywhere
                           : BYTE((x * 255 / width + y * 2) % 256); // gradients with a wrap
    }
    return f;
}

std::vector<BYTE> decoded(const std::vector<BYTE>& jpeg) {
    tvx::vfw::jpeg_decoder decoder;
    std::vector<BYTE> out(std::size_t(width) * height * 3);
    // The buffer is returned even when decoding fails, so the comparison that follows still runs
    // and reports the frame.
    EXPECT_TRUE(decoder.decode(jpeg.data(), jpeg.size(), out.data(), width, height, 24));
    return out;
}

// Tables fitted to a flat first frame, then frames with symbols that frame never held, at top
// quality, through both ways in (24 bits and the camera's YUY2).
TEST(FittedHuffmanTables, EveryFrameDecodesOnItsOwnToThePictureOfTheStandardTables) {
    tvx::test::temp_folder folder;
    // The flat frame comes first, so the tables are fitted to few symbols and later frames need
    // codes that frame never used.
    const int kinds[] = {0, 1, 2, 1, 0, 2, 1};
    std::vector<BYTE> stream;
    for (int quality : {100, 85, 20}) {
        // Fresh encoders for each quality make every quality start again from the flat frame.
        tvx::vfw::jpeg_encoder fitted(3), standard(0);
        std::vector<BYTE> a(tvx::vfw::jpeg_max_size(width, height)), b(a.size());
        for (int n = 0; n < int(std::size(kinds)); ++n) {
            const std::vector<BYTE> picture = frame_of(kinds[n]);
            const std::size_t fitted_size =
                fitted.encode(picture.data(), width, height, 24, quality, a.data(), a.size());
            const std::size_t standard_size =
                standard.encode(picture.data(), width, height, 24, quality, b.data(), b.size());
            ASSERT_GT(fitted_size, 0u) << "quality " << quality << ", frame " << n;
            ASSERT_GT(standard_size, 0u);
            // Trimming to the coded size lets the comparison and the stream see only the JPEG.
            // Resizing back afterwards needs no reallocation, since shrinking kept the capacity.
            a.resize(fitted_size);
            b.resize(standard_size);
            EXPECT_EQ(decoded(a), decoded(b)) << "quality " << quality << ", frame " << n;
            // The fitted frames are concatenated into one stream of back-to-back JPEGs for ffprobe
            // to read as MJPEG.
            stream.insert(stream.end(), a.begin(), a.end());
            a.resize(a.capacity());
            b.resize(b.capacity());
        }
        // The camera's own YCbCr: YUY2 bytes straight from the noise and gradient frames.
        BITMAPINFOHEADER yuy2{};
        yuy2.biSize = sizeof yuy2;
        yuy2.biWidth = width;
        yuy2.biHeight = height;
        yuy2.biBitCount = 16;
        yuy2.biCompression = MAKEFOURCC('Y', 'U', 'Y', '2');
        // YUY2 uses 2 bytes per pixel, so only the first two thirds of each 3-byte-per-pixel
        // picture are read.
        yuy2.biSizeImage = DWORD(width * height * 2);
        tvx::vfw::jpeg_encoder fitted_yuy2(2), standard_yuy2(0);
        for (int kind : {0, 1, 2, 1}) {
            const std::vector<BYTE> picture = frame_of(kind);
            const std::size_t fs =
                fitted_yuy2.encode_ycbcr(picture.data(), yuy2, quality, a.data(), a.size());
            const std::size_t ss =
                standard_yuy2.encode_ycbcr(picture.data(), yuy2, quality, b.data(), b.size());
            ASSERT_GT(fs, 0u) << "YUY2, quality " << quality;
            ASSERT_GT(ss, 0u);
            a.resize(fs);
            b.resize(ss);
            EXPECT_EQ(decoded(a), decoded(b)) << "YUY2, quality " << quality << ", kind " << kind;
            stream.insert(stream.end(), a.begin(), a.end());
            a.resize(a.capacity());
            b.resize(b.capacity());
        }
    }
    // ffprobe decodes every frame of the stream without a complaint.
    const std::string path = (folder.path() / "frames.mjpeg").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    auto probe =
        tvx::test::ffprobe_video(path, "stream=codec_name,width,height,nb_read_frames", {"-count_frames"});
    EXPECT_EQ(probe["error"], "");
    EXPECT_EQ(probe["codec_name"], "mjpeg");
    EXPECT_EQ(probe["width"], std::to_string(width));
    // 3 qualities times (7 RGB frames + 4 YUY2 frames) gives 33 frames.
    EXPECT_EQ(probe["nb_read_frames"], std::to_string(3 * (std::size(kinds) + 4)));
}

// The point of fitting: a picture like the camera's takes fewer bytes once the tables are its own.
TEST(FittedHuffmanTables, FramesAfterTheFitAreSmallerThanWithTheStandardTables) {
    tvx::vfw::jpeg_encoder fitted, standard(0);
    const std::vector<BYTE> picture = frame_of(2);
    std::vector<BYTE> out(tvx::vfw::jpeg_max_size(width, height));
    std::size_t fitted_bytes = 0, standard_bytes = 0;
    // The same gradient is coded five times by each encoder. Only the sizes are summed, so both
    // can share one output buffer.
    for (int n = 0; n < 5; ++n) {
        fitted_bytes += fitted.encode(picture.data(), width, height, 24, 85, out.data(), out.size());
        standard_bytes += standard.encode(picture.data(), width, height, 24, 85, out.data(), out.size());
    }
    // The fitted encoder must save more than 5%: if the standard tables take 20000 bytes in all,
    // fitted must stay under 19000.
    EXPECT_LT(fitted_bytes, standard_bytes * 95 / 100);
}

} // namespace
