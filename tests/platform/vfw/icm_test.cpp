// The compression manager and its built-in codecs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/vfw/codec_dialog.h"
#include "platform/vfw/codec_dib.h"
#include "platform/vfw/icm.h"
#include "platform/vfw/jpeg_frames.h"
#include "platform/vfw/mjpg_settings.h"
#include "platform/win32/dib.h"
#include "tests/platform/vfw/test_frames.h"
#include "tests/report_capture.h"

using namespace avi_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Handler codes of the two built-in codecs; the catalogue test expects ICInfo to list DIB first
// and MJPG second.
constexpr DWORD MJPG = MAKEFOURCC('M', 'J', 'P', 'G');
constexpr DWORD DIB = MAKEFOURCC('D', 'I', 'B', ' ');

// Copies a null-terminated WCHAR string into a std::u16string so gtest can compare a codec
// description with a u"" literal.
std::u16string text(const WCHAR* s) {
    return std::u16string(s);
}

// Passes both arguments as message parameters. Callers of ICM_GETSTATE and ICM_SETSTATE put a byte
// count in the second one, cast to a pointer, because those messages take a size there rather than
// an address.
LRESULT send(HIC hic, UINT msg, const void* a, const void* b = nullptr) {
    return ICSendMessage(hic, msg, reinterpret_cast<DWORD_PTR>(a), reinterpret_cast<DWORD_PTR>(b));
}

// Runs one frame through a codec instance and back to a 24-bit frame.
struct round_trip {
    // packed is trimmed to the compressed length after ICCompress; decoded holds the 24-bit frame
    // the decompressor wrote.
    std::vector<BYTE> packed, decoded;
    // Receives the flags ICCompress reports for the sample. Both codecs are expected to mark every
    // frame AVIIF_KEYFRAME.
    DWORD key = 0;
    // The output format chosen by ICM_COMPRESS_GET_FORMAT. ICCompress overwrites its biSizeImage
    // with the real compressed length, and the decoder is then given this same header.
    BITMAPINFOHEADER packed_format{};
};

// The order matters: ask the format size, fill the format, take the worst-case size, BEGIN, then
// compress. A second instance in decompress mode proposes an output format, sizes the buffer from
// it and decodes. Failures are EXPECTs, so a broken step still returns whatever was filled.
round_trip compress_and_back(DWORD handler, const BITMAPINFOHEADER& in, std::vector<BYTE>& bits) {
    round_trip r;
    HIC c = ICOpen(ICTYPE_VIDEO, handler, ICMODE_FASTCOMPRESS);
    EXPECT_NE(c, nullptr);
    // With no output header the message answers how many bytes the format takes; one plain
    // BITMAPINFOHEADER is expected for both codecs.
    EXPECT_EQ(send(c, ICM_COMPRESS_GET_FORMAT, &in), LRESULT(sizeof(BITMAPINFOHEADER)));
    EXPECT_EQ(send(c, ICM_COMPRESS_GET_FORMAT, &in, &r.packed_format), ICERR_OK);
    // GET_SIZE is an upper bound for any frame of this format, so the buffer can't be too small;
    // it is cut down after compression.
    r.packed.resize(std::size_t(send(c, ICM_COMPRESS_GET_SIZE, &in, &r.packed_format)));
    EXPECT_EQ(send(c, ICM_COMPRESS_BEGIN, &in, &r.packed_format), ICERR_OK);
    // ICCompress gets a copy of the caller's header, so in stays exactly as given.
    BITMAPINFOHEADER input = in;
    EXPECT_EQ(LONG(ICCompress(c, ICCOMPRESS_KEYFRAME, &r.packed_format, r.packed.data(), &input, bits.data(),
                              nullptr, &r.key, 0, 0, 0, nullptr, nullptr)),
              ICERR_OK);
    // Trimming to the length ICCompress wrote leaves only sample bytes. Without it, the
    // uncompressed codec's packed would not compare equal to the frame, and the JPEG checks would
    // not find the end marker last.
    r.packed.resize(r.packed_format.biSizeImage);
    send(c, ICM_COMPRESS_END, nullptr);
    ICClose(c);

    HIC d = ICOpen(ICTYPE_VIDEO, handler, ICMODE_FASTDECOMPRESS);
    BITMAPINFOHEADER out{};
    EXPECT_EQ(send(d, ICM_DECOMPRESS_GET_FORMAT, &r.packed_format, &out), ICERR_OK);
    // Both codecs must propose 24-bit output, whatever bit depth was compressed; as_24bit builds
    // the matching reference.
    EXPECT_EQ(out.biBitCount, 24);
    r.decoded.resize(out.biSizeImage);
    EXPECT_EQ(send(d, ICM_DECOMPRESS_BEGIN, &r.packed_format, &out), ICERR_OK);
    EXPECT_EQ(LONG(ICDecompress(d, 0, &r.packed_format, r.packed.data(), &out, r.decoded.data())), ICERR_OK);
    ICClose(d);
    return r;
}

// Builds the expected decode of a 32-bit frame by copying the first three bytes of each pixel and
// dropping the fourth. Rows use each depth's padded stride: for width 33 that is 100 bytes at 24
// bits (99 rounded up to a multiple of 4) and 132 at 32 bits.
std::vector<BYTE> as_24bit(const std::vector<BYTE>& bits, LONG w, LONG h, WORD from) {
    if (from == 24) return bits;
    auto out = picture(w, h, 24, 0);
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                out[y * tvx::win32::dib_stride(w, 24) + x * 3 + k] =
                    bits[y * tvx::win32::dib_stride(w, 32) + x * 4 + k];
    return out;
}

} // namespace

// ICInfo is called with rising indices until it returns false, so the handler list holds exactly
// what the catalogue enumerates. Each entry's driver must be an absolute path that stat finds.
TEST(CodecCatalogue, ListsBothBuiltInCodecsWithWholeDescriptions) {
    ICINFO info;
    std::vector<DWORD> handlers;
    for (DWORD i = 0; ICInfo(ICTYPE_VIDEO, i, &info); ++i) {
        handlers.push_back(info.fccHandler);
        EXPECT_EQ(info.dwSize, 568u);
        EXPECT_EQ(info.fccType, ICTYPE_VIDEO);
        // Each UTF-16 unit of szDriver is narrowed to a char to give stat a path.
        std::string driver(info.szDriver, info.szDriver + std::char_traits<char16_t>::length(info.szDriver));
        struct stat st;
        EXPECT_EQ(driver.front(), '/') << "driver path must be absolute";
        EXPECT_EQ(stat(driver.c_str(), &st), 0) << driver;
    }
    EXPECT_EQ(handlers, (std::vector<DWORD>{DIB, MJPG}));
    // A type code with no codecs enumerates nothing, even at index 0.
    EXPECT_FALSE(ICInfo(MAKEFOURCC('v', 'i', 'd', 's'), 0, &info));

    // Both the type and the handler are given in another case than the catalogue's, yet the MJPG
    // codec opens and reports its own upper-case code.
    HIC hic = ICOpen(MAKEFOURCC('V', 'I', 'D', 'C'), MAKEFOURCC('m', 'j', 'p', 'g'), ICMODE_QUERY);
    ASSERT_NE(hic, nullptr) << "codes compare without regard to case";
    ICINFO got{};
    EXPECT_EQ(ICGetInfo(hic, &got, sizeof(got)), LRESULT(sizeof(ICINFO)));
    EXPECT_EQ(got.fccHandler, MJPG);
    EXPECT_EQ(text(got.szDescription), u"Motion JPEG");
    EXPECT_EQ(ICClose(hic), ICERR_OK);

    // A handler code that isn't installed opens no instance.
    EXPECT_EQ(ICOpen(ICTYPE_VIDEO, MAKEFOURCC('X', 'V', 'I', 'D'), ICMODE_COMPRESS), nullptr);
    // A copy of the DIB class under a lower-case code collides with the installed one and is
    // refused.
    tvx::vfw::codec_class twin = tvx::vfw::dib_codec_class();
    twin.fccHandler = MAKEFOURCC('d', 'i', 'b', ' ');
    EXPECT_FALSE(tvx::vfw::install_codec(twin)) << "codes are compared without regard to case";
    // A null instance is refused: messages answer ICERR_BADHANDLE and ICGetInfo copies 0 bytes.
    EXPECT_EQ(ICSendMessage(nullptr, ICM_GETSTATE, 0, 0), ICERR_BADHANDLE);
    EXPECT_EQ(ICGetInfo(nullptr, &got, sizeof(got)), 0);
}

// Only BI_RGB input with positive width and height and 24 or 32 bits is accepted. Odd sides such
// as 721x577 pass, while a negative height (top-down), zero width, 16 bits or already-compressed
// input are refused by both codecs.
TEST(CodecCatalogue, CodecsAcceptOnlyBottomUpRgbFramesOf24Or32Bits) {
    struct format_case {
        LONG w, h;
        WORD bits;
        DWORD compression;
        bool accepted;
    } cases[] = {
        {320, 240, 24, BI_RGB, true},   {721, 577, 32, BI_RGB, true}, {320, 240, 16, BI_RGB, false},
        {320, -240, 24, BI_RGB, false}, {0, 240, 24, BI_RGB, false},  {320, 240, 24, MJPG, false},
    };
    for (DWORD handler : {DIB, MJPG}) {
        HIC hic = ICOpen(ICTYPE_VIDEO, handler, ICMODE_QUERY);
        for (const auto& c : cases) {
            BITMAPINFOHEADER in = rgb_header(c.w, c.h, c.bits);
            in.biCompression = c.compression;
            EXPECT_EQ(send(hic, ICM_COMPRESS_QUERY, &in) == ICERR_OK, c.accepted)
                << c.w << "x" << c.h << "x" << c.bits << " handler " << std::hex << handler;
        }
        ICClose(hic);
    }
}

// 33 pixels leave 24-bit rows one byte short of a word, so padding is part of the frame. The
// uncompressed codec must hand the bytes through unchanged and decode to the 24-bit reference.
TEST(UncompressedCodec, KeepsTheFrameBytesAndDecodesTo24Bits) {
    for (WORD bits : {WORD(24), WORD(32)}) {
        BITMAPINFOHEADER in = rgb_header(33, 17, bits); // rows padded to whole words
        auto frame = picture(33, 17, bits, 1);
        round_trip r = compress_and_back(DIB, in, frame);
        EXPECT_EQ(r.packed, frame);
        EXPECT_EQ(r.key, DWORD(AVIIF_KEYFRAME));
        EXPECT_EQ(r.packed_format.biCompression, DWORD(BI_RGB));
        EXPECT_EQ(r.decoded, as_24bit(frame, 33, 17, bits));
    }
}

// A negative height marks the input top-down. Decoding into a bottom-up output must flip the rows,
// and a sample shorter than a whole frame is refused before any copy.
TEST(UncompressedCodec, DecodesTopDownFramesUprightAndRefusesShortSamples) {
    const LONG w = 33, h = 17;
    auto bottom_up = picture(w, h, 24, 2);
    const DWORD stride = tvx::win32::dib_stride(w, 24);
    std::vector<BYTE> top_down;
    // Row h-1 of the bottom-up picture goes first, so top_down holds the same picture stored top
    // to bottom.
    for (LONG y = h - 1; y >= 0; --y)
        top_down.insert(top_down.end(), bottom_up.begin() + y * stride, bottom_up.begin() + (y + 1) * stride);
    BITMAPINFOHEADER in = rgb_header(w, -h, 24);
    BITMAPINFOHEADER out = rgb_header(w, h, 24);
    HIC d = ICOpen(ICTYPE_VIDEO, DIB, ICMODE_DECOMPRESS);
    ASSERT_EQ(send(d, ICM_DECOMPRESS_QUERY, &in, &out), ICERR_OK);
    BITMAPINFOHEADER proposed{};
    ASSERT_EQ(send(d, ICM_DECOMPRESS_GET_FORMAT, &in, &proposed), ICERR_OK);
    // The proposed output stays bottom-up even for top-down input.
    EXPECT_EQ(proposed.biHeight, h) << "the default output is bottom-up";
    std::vector<BYTE> decoded(out.biSizeImage);
    EXPECT_EQ(LONG(ICDecompress(d, 0, &in, top_down.data(), &out, decoded.data())), ICERR_OK);
    EXPECT_EQ(decoded, bottom_up);

    // A frame is 17 rows of 100 bytes, 1700 in all, so 1699 bytes must give ICERR_BADSIZE.
    in.biSizeImage = DWORD(top_down.size() - 1); // a sample one byte short of a frame
    EXPECT_EQ(LONG(ICDecompress(d, 0, &in, top_down.data(), &out, decoded.data())), ICERR_BADSIZE);
    ICClose(d);
}

// With biSizeImage left at 0, the codec computes it from padded rows: 33*3 = 99, rounded up to
// 100, times 17 rows is 1700. Both the format and GET_SIZE must report that.
TEST(UncompressedCodec, FillsTheImageSizeAFormatLeavesAtZero) {
    BITMAPINFOHEADER in = rgb_header(33, 17, 24);
    in.biSizeImage = 0;
    HIC hic = ICOpen(ICTYPE_VIDEO, DIB, ICMODE_COMPRESS);
    BITMAPINFOHEADER out{};
    EXPECT_EQ(send(hic, ICM_COMPRESS_GET_FORMAT, &in, &out), ICERR_OK);
    EXPECT_EQ(out.biSizeImage, 100u * 17);
    EXPECT_EQ(send(hic, ICM_COMPRESS_GET_SIZE, &in, &out), LRESULT(100 * 17));
    ICClose(hic);
}

// A 720x576 frame must shrink below a quarter of its raw size, begin with the JPEG start-of-image
// marker FF D8 and end with the end-of-image marker FF D9. It must also decode to within 30 dB
// PSNR of the 24-bit reference.
TEST(MotionJpegCodec, CompressesToJpegThatDecodesCloseToTheFrame) {
    for (WORD bits : {WORD(24), WORD(32)}) {
        BITMAPINFOHEADER in = rgb_header(720, 576, bits);
        auto frame = picture(720, 576, bits, 2);
        round_trip r = compress_and_back(MJPG, in, frame);
        // More than 4 bytes ensures the two markers checked at each end don't overlap.
        ASSERT_GT(r.packed.size(), 4u);
        EXPECT_LT(r.packed.size(), frame.size() / 4);
        EXPECT_EQ(r.packed[0], 0xFF);
        EXPECT_EQ(r.packed[1], 0xD8);
        EXPECT_EQ(r.packed[r.packed.size() - 2], 0xFF);
        EXPECT_EQ(r.packed.back(), 0xD9);
        EXPECT_EQ(r.key, DWORD(AVIIF_KEYFRAME));
        EXPECT_EQ(r.packed_format.biCompression, MJPG);
        EXPECT_EQ(r.packed_format.biWidth, 720);
        EXPECT_EQ(r.packed_format.biHeight, 576);
        EXPECT_GT(psnr(r.decoded, as_24bit(frame, 720, 576, bits)), 30.0) << bits << " bits";
    }
}

// The MJPG codec also takes YUY2 at 16 bits and YV12 at 12 bits, but only with even width and
// height, a positive height, and the bit count of that layout. The uncompressed codec takes none
// of them.
TEST(MotionJpegCodec, TakesTheCameraYcbcrLayoutsOfEvenSides) {
    struct format_case {
        LONG w, h;
        DWORD compression;
        WORD bits;
        bool mjpg, dib;
    } cases[] = {
        {720, 576, MAKEFOURCC('Y', 'U', 'Y', '2'), 16, true, false},
        {640, 480, MAKEFOURCC('Y', 'V', '1', '2'), 12, true, false},
        {722, 578, MAKEFOURCC('Y', 'U', 'Y', '2'), 16, true, false},
        {721, 576, MAKEFOURCC('Y', 'U', 'Y', '2'), 16, false, false},
        {640, 481, MAKEFOURCC('Y', 'V', '1', '2'), 12, false, false},
        {640, 480, MAKEFOURCC('Y', 'U', 'Y', '2'), 12, false, false},
        {640, -480, MAKEFOURCC('Y', 'U', 'Y', '2'), 16, false, false},
    };
    for (const auto& c : cases) {
        BITMAPINFOHEADER in = rgb_header(c.w, c.h, c.bits);
        in.biCompression = c.compression;
        // The image size is exact for the layout: 720*576*16/8 = 829440 bytes for YUY2. abs keeps
        // the negative-height case positive.
        in.biSizeImage = DWORD(std::abs(c.w * c.h)) * c.bits / 8;
        for (DWORD handler : {MJPG, DIB}) {
            HIC hic = ICOpen(ICTYPE_VIDEO, handler, ICMODE_QUERY);
            EXPECT_EQ(send(hic, ICM_COMPRESS_QUERY, &in) == ICERR_OK, handler == MJPG ? c.mjpg : c.dib)
                << c.w << "x" << c.h << "x" << c.bits << " handler " << std::hex << handler;
            BITMAPINFOHEADER out{};
            if (handler == MJPG && c.mjpg) {
                EXPECT_EQ(send(hic, ICM_COMPRESS_GET_FORMAT, &in, &out), ICERR_OK);
                EXPECT_EQ(out.biCompression, MJPG);
                // Whatever the input layout, the compressed format declares 24 bits, the depth its
                // frames decode to.
                EXPECT_EQ(out.biBitCount, 24) << "stored frames decode to 24 bits";
            }
            ICClose(hic);
        }
    }
    // An image size too small for the frame would let the coder read past the caller's buffer.
    BITMAPINFOHEADER short_frame = rgb_header(720, 576, 16);
    short_frame.biCompression = MAKEFOURCC('Y', 'U', 'Y', '2');
    // 720*576 = 414720 bytes is half of the 829440 a 16-bit frame needs, so the query must refuse
    // it.
    short_frame.biSizeImage = 720 * 576;
    HIC hic = ICOpen(ICTYPE_VIDEO, MJPG, ICMODE_QUERY);
    EXPECT_NE(send(hic, ICM_COMPRESS_QUERY, &short_frame), ICERR_OK);
    ICClose(hic);
}

// Rows 56 to 63 are last in memory, which in a bottom-up frame is the top of the picture. Each row
// is 64*3 = 192 bytes, already a multiple of 4.
TEST(MotionJpegCodec, KeepsTheBottomRowAtTheBottom) {
    // One bright row at the top of the picture (the last row in memory) must stay there.
    BITMAPINFOHEADER in = rgb_header(64, 64, 24);
    std::vector<BYTE> frame(in.biSizeImage, 0);
    for (int y = 56; y < 64; ++y)
        std::fill_n(frame.begin() + y * 192, 192, BYTE(250));
    round_trip r = compress_and_back(MJPG, in, frame);
    // Byte 96 of a row is pixel 32. Row 60 must still be bright and row 4 dark, so the codec did
    // not flip the picture.
    EXPECT_GT(r.decoded[60 * 192 + 96], 200);
    EXPECT_LT(r.decoded[4 * 192 + 96], 50);
}

// Decompression is begun for a 64x48 format. Each refusal must come from the sample itself: bytes
// that are not a JPEG, then a valid JPEG whose size differs from the format.
TEST(MotionJpegCodec, RefusesDataThatIsNotAJpegOfTheFormat) {
    BITMAPINFOHEADER packed = rgb_header(64, 48, 24);
    packed.biCompression = MJPG;
    BITMAPINFOHEADER out = rgb_header(64, 48, 24);
    std::vector<BYTE> pixels(out.biSizeImage);
    HIC d = ICOpen(ICTYPE_VIDEO, MJPG, ICMODE_DECOMPRESS);
    ASSERT_EQ(send(d, ICM_DECOMPRESS_BEGIN, &packed, &out), ICERR_OK);

    // 300 bytes of one repeated value do not start with a JPEG marker.
    std::vector<BYTE> garbage(300, 0x5A);
    packed.biSizeImage = DWORD(garbage.size());
    EXPECT_NE(LONG(ICDecompress(d, 0, &packed, garbage.data(), &out, pixels.data())), ICERR_OK);

    BITMAPINFOHEADER other = rgb_header(32, 48, 24);
    auto small = picture(32, 48, 24, 0);
    // A well-formed 32x48 JPEG from a separate instance, so only the size mismatch can cause the
    // refusal.
    round_trip r = compress_and_back(MJPG, other, small);
    packed.biSizeImage = DWORD(r.packed.size());
    EXPECT_NE(LONG(ICDecompress(d, 0, &packed, r.packed.data(), &out, pixels.data())), ICERR_OK)
        << "a JPEG of another size must not be written into this frame";
    ICClose(d);
}

// Reports follow failure runs, not reasons. Garbage twice gives one line; the wrong size in the
// same run adds none; a good frame ends the run; and the wrong size after it gives the second
// line. The first line is matched by substring, since libjpeg's message may carry more text.
TEST(MotionJpegCodec, AFrameThatFailsIsToldOnceWithLibjpegsReasonUntilAFrameDecodesAgain) {
    BITMAPINFOHEADER packed = rgb_header(64, 48, 24);
    packed.biCompression = MJPG;
    BITMAPINFOHEADER out = rgb_header(64, 48, 24);
    std::vector<BYTE> pixels(out.biSizeImage);
    auto frame = picture(64, 48, 24, 0);
    // The good sample is compressed from the same 64x48 header the decoder was begun with.
    round_trip good = compress_and_back(MJPG, out, frame);
    auto other = picture(32, 48, 24, 0);
    round_trip wrong_size = compress_and_back(MJPG, rgb_header(32, 48, 24), other);
    std::vector<BYTE> garbage(300, 0x5A);

    tvx::test::report_capture reports;
    HIC d = ICOpen(ICTYPE_VIDEO, MJPG, ICMODE_DECOMPRESS);
    ASSERT_EQ(send(d, ICM_DECOMPRESS_BEGIN, &packed, &out), ICERR_OK);
    auto decode = [&](std::vector<BYTE>& data) {
        packed.biSizeImage = DWORD(data.size());
        return LONG(ICDecompress(d, 0, &packed, data.data(), &out, pixels.data()));
    };
    EXPECT_NE(decode(garbage), ICERR_OK);
    EXPECT_NE(decode(garbage), ICERR_OK);
    EXPECT_NE(decode(wrong_size.packed), ICERR_OK);
    EXPECT_EQ(decode(good.packed), ICERR_OK);
    EXPECT_NE(decode(wrong_size.packed), ICERR_OK);
    ICClose(d);
    EXPECT_THAT(reports.texts_of("mjpg"),
                ElementsAre(HasSubstr("a frame cannot be decompressed: Not a JPEG file"),
                            "a frame cannot be decompressed: the picture is 32x48, not 64x48"));
}

// A 64-byte output is too small for the frame: encode returns 0 and failure() holds libjpeg's
// reason. A buffer of jpeg_max_size then succeeds and leaves failure() empty.
TEST(MotionJpegCodec, TheEncodersReasonIsLibjpegsAndGoesWithTheNextFrameThatFits) {
    auto frame = picture(64, 48, 24, 0);
    std::vector<BYTE> out(tvx::vfw::jpeg_max_size(64, 48));
    tvx::vfw::jpeg_encoder encoder;
    EXPECT_EQ(encoder.encode(frame.data(), 64, 48, 24, 75, out.data(), 64), 0u);
    EXPECT_THAT(encoder.failure(), HasSubstr("too small"));
    EXPECT_GT(encoder.encode(frame.data(), 64, 48, 24, 75, out.data(), out.size()), 0u);
    EXPECT_STREQ(encoder.failure(), "");
}

// Each test points XDG_CONFIG_HOME at its own folder so the settings file lands there. TearDown
// removes any installed quality dialog so later tests start with none.
class MotionJpegSettings : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", home.path().c_str(), 1); }
    void TearDown() override { tvx::vfw::set_quality_dialog({}); }

    // The state's byte count travels as the second parameter; a full state answers with that
    // count.
    static DWORD quality_of(HIC hic) {
        tvx::vfw::mjpg_state s{};
        EXPECT_EQ(send(hic, ICM_GETSTATE, &s, reinterpret_cast<void*>(sizeof(s))), LRESULT(sizeof(s)));
        return s.quality;
    }

    temp_folder home;
};

// GETSTATE with no buffer answers the state's size, 12 bytes. A whole valid state is taken and
// answers 12. Any rejected state answers 0 and leaves the quality at 40: a first field other than
// make_mjpg_state's, quality 0 or 101, or only 8 bytes.
TEST_F(MotionJpegSettings, StateCarriesTheQualityAndRejectsForeignBytes) {
    HIC hic = ICOpen(ICTYPE_VIDEO, MJPG, ICMODE_QUERY);
    EXPECT_EQ(ICSendMessage(hic, ICM_GETSTATE, 0, 0), 12);
    EXPECT_EQ(quality_of(hic), DWORD(tvx::vfw::mjpg_default_quality));

    tvx::vfw::mjpg_state s = tvx::vfw::make_mjpg_state(40);
    EXPECT_EQ(ICSendMessage(hic, ICM_SETSTATE, reinterpret_cast<DWORD_PTR>(&s), sizeof(s)), 12);
    EXPECT_EQ(quality_of(hic), 40u);

    tvx::vfw::mjpg_state bad[] = {
        {0x11111111, 1, 50}, tvx::vfw::make_mjpg_state(0), tvx::vfw::make_mjpg_state(101)};
    for (auto& b : bad) {
        EXPECT_EQ(ICSendMessage(hic, ICM_SETSTATE, reinterpret_cast<DWORD_PTR>(&b), sizeof(b)), 0);
        EXPECT_EQ(quality_of(hic), 40u);
    }
    EXPECT_EQ(ICSendMessage(hic, ICM_SETSTATE, reinterpret_cast<DWORD_PTR>(&s), 8), 0) << "a short state";
    ICClose(hic);
}

// CONFIGURE is only offered once a quality dialog is installed, even one that always cancels. The
// uncompressed codec offers neither a configure nor an about dialog.
TEST_F(MotionJpegSettings, HasNoDialogUntilOneIsInstalled) {
    HIC hic = ICOpen(ICTYPE_VIDEO, MJPG, ICMODE_QUERY);
    EXPECT_EQ(ICSendMessage(hic, ICM_CONFIGURE, DWORD_PTR(-1), ICMF_CONFIGURE_QUERY), ICERR_UNSUPPORTED);
    tvx::vfw::set_quality_dialog([](HWND, const std::u16string&, int&) { return false; });
    EXPECT_EQ(ICSendMessage(hic, ICM_CONFIGURE, DWORD_PTR(-1), ICMF_CONFIGURE_QUERY), ICERR_OK);
    ICClose(hic);

    HIC dib = ICOpen(ICTYPE_VIDEO, DIB, ICMODE_QUERY);
    EXPECT_EQ(ICSendMessage(dib, ICM_CONFIGURE, DWORD_PTR(-1), ICMF_CONFIGURE_QUERY), ICERR_UNSUPPORTED);
    EXPECT_EQ(ICSendMessage(dib, ICM_ABOUT, DWORD_PTR(-1), ICMF_ABOUT_QUERY), ICERR_UNSUPPORTED);
    ICClose(dib);
}

// The installed dialog records the description it is shown, writes answer into the quality and
// returns confirm. Cancelling leaves the default; confirming sets this instance's quality and
// saves it, so a later instance and the settings file both carry 55.
TEST_F(MotionJpegSettings, ConfirmedQualityReachesInstancesOpenedLaterAndTheSettingsFile) {
    int answer = 0;
    bool confirm = false;
    std::u16string title;
    tvx::vfw::set_quality_dialog([&](HWND, const std::u16string& description, int& quality) {
        title = description;
        quality = answer;
        return confirm;
    });

    HIC first = ICOpen(ICTYPE_VIDEO, MJPG, ICMODE_QUERY);
    answer = 30;
    confirm = false;
    EXPECT_EQ(ICSendMessage(first, ICM_CONFIGURE, 0, 0), ICERR_OK);
    EXPECT_EQ(quality_of(first), DWORD(tvx::vfw::mjpg_default_quality))
        << "a cancelled dialog changes nothing";
    EXPECT_EQ(title, u"Motion JPEG");

    answer = 55;
    confirm = true;
    EXPECT_EQ(ICSendMessage(first, ICM_CONFIGURE, 0, 0), ICERR_OK);
    EXPECT_EQ(quality_of(first), 55u);
    ICClose(first);

    HIC later = ICOpen(ICTYPE_VIDEO, MJPG, ICMODE_COMPRESS);
    EXPECT_EQ(quality_of(later), 55u);
    ICClose(later);

    std::ifstream file(tvx::vfw::mjpg_settings_path(), std::ios::binary);
    tvx::vfw::mjpg_state saved{};
    ASSERT_TRUE(file.read(reinterpret_cast<char*>(&saved), sizeof(saved)));
    EXPECT_TRUE(tvx::vfw::valid_mjpg_state(&saved, sizeof(saved)));
    EXPECT_EQ(saved.quality, 55u);
}

// Reading the saved quality must not block on a FIFO: it reports once and falls back to the
// default 85. Saving then leaves a regular file in its place that holds the new quality.
TEST_F(MotionJpegSettings, AFifoInPlaceOfTheSettingsFileIsNotWaitedOnAndIsReplacedByTheNextSave) {
    const std::string path = tvx::vfw::mjpg_settings_path();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The FIFO sits at the exact settings path the reader will open.
    ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
    tvx::test::report_capture capture;
    EXPECT_EQ(tvx::vfw::mjpg_saved_quality(), tvx::vfw::mjpg_default_quality);
    EXPECT_EQ(
        capture.texts_of("mjpg"),
        std::vector<std::string>{"the saved settings " + path +
                                 " cannot be read (not a regular file): the default quality 85 is used"});

    tvx::vfw::mjpg_save_quality(40);
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    std::ifstream file(path, std::ios::binary);
    tvx::vfw::mjpg_state saved{};
    ASSERT_TRUE(file.read(reinterpret_cast<char*>(&saved), sizeof(saved)));
    EXPECT_EQ(saved.quality, 40u);
}

// Each damaged file must give the default quality both to a new instance and to
// mjpg_saved_quality. Only one report line may be written, naming the path, the damage and the
// default.
TEST_F(MotionJpegSettings, ADamagedSettingsFileIsReportedAndTheDefaultQualityUsed) {
    const tvx::vfw::mjpg_state good = tvx::vfw::make_mjpg_state(40);
    const std::string whole(reinterpret_cast<const char*>(&good), sizeof(good));
    struct row {
        const char* what;
        std::string bytes;
        const char* said; // in the report line
    };
    const row rows[] = {
        {"cut short by a crash", whole.substr(0, 7), "damaged (7 of 12 bytes)"},
        {"empty", "", "damaged (0 of 12 bytes)"},
        {"garbage", "quality=40, please\n", "damaged (not a quality of this codec)"},
        {"a quality out of range", whole.substr(0, 8) + std::string("\x00\x01\x00\x00", 4),
         "damaged (not a quality of this codec)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // A folder of its own: the quality is read once per settings path.
        setenv("XDG_CONFIG_HOME", (home.path() / r.what).c_str(), 1);
        const std::string path = tvx::vfw::mjpg_settings_path();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The file holds exactly the row's bytes, so the empty row leaves a zero-length file
        // rather than none.
        std::ofstream(path, std::ios::binary) << r.bytes;
        tvx::test::report_capture capture;

        HIC hic = ICOpen(ICTYPE_VIDEO, MJPG, ICMODE_COMPRESS);
        EXPECT_EQ(quality_of(hic), DWORD(tvx::vfw::mjpg_default_quality));
        ICClose(hic);
        // The report was already given when the instance opened; reading the quality again must
        // not add a second line.
        EXPECT_EQ(tvx::vfw::mjpg_saved_quality(), tvx::vfw::mjpg_default_quality);
        const auto lines = capture.texts_of("mjpg");
        ASSERT_EQ(lines.size(), 1u) << "said once, not at every instance";
        EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(r.said), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("the default quality 85 is used"), std::string::npos) << lines[0];
    }

    // The first run has no file: nothing to say.
    setenv("XDG_CONFIG_HOME", (home.path() / "first run").c_str(), 1);
    tvx::test::report_capture capture;
    // With no file at the path, the default is used and nothing is reported.
    EXPECT_EQ(tvx::vfw::mjpg_saved_quality(), tvx::vfw::mjpg_default_quality);
    EXPECT_TRUE(capture.lines().empty());
}

// Random bytes at quality 100 are the hardest input to compress. Every size, including the odd
// 17x9, must still compress into the GET_SIZE buffer.
TEST_F(MotionJpegSettings, NoiseAtTopQualityStillFitsTheLargestFrameSize) {
    // The worst case for JPEG: every frame must still compress, or the clip would end there.
    for (auto [w, h] : {std::pair<LONG, LONG>{64, 48}, {17, 9}, {720, 576}}) {
        BITMAPINFOHEADER in = rgb_header(w, h, 24);
        std::vector<BYTE> noise(in.biSizeImage);
        std::uint32_t seed = 12345;
        for (BYTE& b : noise)
            b = BYTE((seed = seed * 1103515245u + 12345u) >> 24);
        HIC c = ICOpen(ICTYPE_VIDEO, MJPG, ICMODE_COMPRESS);
        tvx::vfw::mjpg_state s = tvx::vfw::make_mjpg_state(100);
        send(c, ICM_SETSTATE, &s, reinterpret_cast<void*>(sizeof(s)));
        BITMAPINFOHEADER out{};
        send(c, ICM_COMPRESS_GET_FORMAT, &in, &out);
        std::vector<BYTE> packed(std::size_t(send(c, ICM_COMPRESS_GET_SIZE, &in, &out)));
        send(c, ICM_COMPRESS_BEGIN, &in, &out);
        EXPECT_EQ(LONG(ICCompress(c, 0, &out, packed.data(), &in, noise.data(), nullptr, nullptr, 0, 0, 0,
                                  nullptr, nullptr)),
                  ICERR_OK)
            << w << "x" << h;
        // The length ICCompress wrote into out must fit the buffer GET_SIZE promised would
        // suffice.
        EXPECT_LE(out.biSizeImage, packed.size());
        ICClose(c);
    }
}

// Each quality gets a fresh instance with that state set before BEGIN. The compressed length is
// read back from out.biSizeImage, so the same frame at quality 20 must come out smaller than at
// 95.
TEST_F(MotionJpegSettings, LowerQualityMakesSmallerFrames) {
    BITMAPINFOHEADER in = rgb_header(320, 240, 24);
    auto frame = picture(320, 240, 24, 0);
    auto size_at = [&](int quality) {
        HIC c = ICOpen(ICTYPE_VIDEO, MJPG, ICMODE_COMPRESS);
        tvx::vfw::mjpg_state s = tvx::vfw::make_mjpg_state(quality);
        send(c, ICM_SETSTATE, &s, reinterpret_cast<void*>(sizeof(s)));
        BITMAPINFOHEADER out{};
        send(c, ICM_COMPRESS_GET_FORMAT, &in, &out);
        std::vector<BYTE> packed(std::size_t(send(c, ICM_COMPRESS_GET_SIZE, &in, &out)));
        send(c, ICM_COMPRESS_BEGIN, &in, &out);
        ICCompress(c, 0, &out, packed.data(), &in, frame.data(), nullptr, nullptr, 0, 0, 0, nullptr, nullptr);
        ICClose(c);
        return out.biSizeImage;
    };
    EXPECT_LT(size_at(20), size_at(95));
}
