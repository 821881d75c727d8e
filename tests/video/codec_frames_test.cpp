// Frames through the codec object: compression, decompression, key frames and refused buffers.

#include "codec_fixture.h"

#include "platform/vfw/codec_dib.h"
#include "platform/vfw/codec_mjpg.h"
#include "platform/vfw/jpeg_frames.h"
#include "platform/win32/messagebox.h"
#include "tests/platform/vfw/test_frames.h"

namespace {

using namespace kolbrin_test;
using ::testing::ElementsAre;

// The FourCC shared by the fake codecs installed below; the tests find them in the catalogue by
// description, not by this code.
constexpr DWORD FAKT = MAKEFOURCC('F', 'K', 'T', 'T');

// A frame whose buffer is a copy of the bytes.
void fill(videoframe_t& frame, const std::vector<BYTE>& bytes) {
    // ASSERT_TRUE in a void helper returns from fill only: on a failed alloc the copy is skipped,
    // but the calling test keeps running.
    ASSERT_TRUE(frame.alloc(std::uint32_t(bytes.size())));
    std::memcpy(frame.data, bytes.data(), bytes.size());
    frame.size = std::uint32_t(bytes.size());
}

// Copies only the first size bytes, not the whole allocated capacity.
std::vector<BYTE> bytes_of(const videoframe_t& frame) {
    return {frame.data, frame.data + frame.size};
}

TEST_F(CodecTest, MotionJpegRoundTripKeepsThePicture) {
    // Both input depths must decode to the same 24-bit output, which the check on biBitCount and
    // the 24-bit comparison picture below rely on.
    for (int bits : {24, 32}) {
        ASSERT_TRUE(codec->open("Motion JPEG", 720, 576, bits)) << bits;
        ASSERT_TRUE(codec->start_decoder());
        EXPECT_EQ(codec->get_bihDecompressed()->biBitCount, 24);
        auto picture = avi_test::picture(720, 576, WORD(bits), 3);
        videoframe_t raw, packed, decoded;
        fill(raw, picture);
        // Twice the raw image size, so the packed buffer can never be too small for a JPEG of this
        // picture.
        ASSERT_TRUE(packed.alloc(std::uint32_t(codec->get_bihInput()->biSizeImage * 2)));
        // A value compress would not set, so the key-frame check shows that compress wrote the
        // flags itself.
        packed.flags = 255;
        ASSERT_TRUE(codec->compress(&raw, &packed)) << bits;
        EXPECT_EQ(packed.flags, AVIIF_KEYFRAME);
        EXPECT_GT(packed.size, 1000u);
        EXPECT_LT(packed.size, raw.size / 4);
        // A JPEG stream starts with the start-of-image marker 0xFF 0xD8.
        EXPECT_EQ(packed.data[0], 0xFF);
        EXPECT_EQ(packed.data[1], 0xD8);

        ASSERT_TRUE(decoded.alloc(720 * 576 * 3));
        ASSERT_TRUE(codec->decompress(&packed, &decoded)) << bits;
        EXPECT_EQ(decoded.size, 720u * 576 * 3);
        auto want = avi_test::picture(720, 576, 24, 3); // the same picture, 24-bit
        // JPEG is lossy, so the decoded picture is compared by PSNR against a threshold rather
        // than byte for byte.
        EXPECT_GT(avi_test::psnr(bytes_of(decoded), want), 30.0) << bits;
        codec->close();
    }
}

TEST_F(CodecTest, RefusedCallsReportWhatTheyNeed) {
    ASSERT_TRUE(codec->open("Motion JPEG", 64, 48, 24));
    const std::uint32_t max_size = std::uint32_t(tvx::vfw::jpeg_max_size(64, 48));
    ASSERT_TRUE(codec->start_decoder());
    // Drains the messages written by open and start_decoder so each check below sees only the
    // lines of one refused call.
    new_log();
    videoframe_t raw, packed, decoded;
    fill(raw, avi_test::picture(64, 48, 24, 0));

    // 100 bytes is less than jpeg_max_size(64, 48): compress refuses, reports the size it needs in
    // packed.size and logs both numbers.
    ASSERT_TRUE(packed.alloc(100));
    EXPECT_FALSE(codec->compress(&raw, &packed));
    EXPECT_EQ(packed.size, max_size);
    EXPECT_THAT(new_log(), ElementsAre("videocompress: zip->GetFrameBytes() < maxsize, 100 < " +
                                       std::to_string(max_size)));

    ASSERT_TRUE(packed.alloc(max_size));
    std::vector<BYTE> short_frame(64 * 47 * 3); // one row short: the codec would read past it
    // The log gives both counts: 64 * 47 * 3 = 9024 bytes given against 64 * 48 * 3 = 9216 needed,
    // and packed.size is left at 0.
    EXPECT_FALSE(codec->compress(short_frame.data(), &packed, long(short_frame.size())));
    EXPECT_EQ(packed.size, 0u);
    EXPECT_THAT(new_log(), ElementsAre("videocompress: unzip->GetFrameBytes() < frame size, 9024 < 9216"));

    ASSERT_TRUE(codec->compress(&raw, &packed));
    // decoded was never allocated; decompress still fills in the dimensions and the 9216 bytes it
    // needs, and writes no log line.
    EXPECT_FALSE(codec->decompress(&packed, &decoded)) << "an output without room";
    EXPECT_EQ(decoded.width, 64);
    EXPECT_EQ(decoded.height, 48);
    EXPECT_EQ(decoded.bitcount, 24);
    EXPECT_EQ(decoded.size, 64u * 48 * 3);
    EXPECT_TRUE(new_log().empty());

    codec->close();
    // After close both directions refuse, and compress clears packed.size.
    EXPECT_FALSE(codec->compress(&raw, &packed));
    EXPECT_EQ(packed.size, 0u);
    EXPECT_FALSE(codec->decompress(&packed, &decoded));
}

TEST_F(CodecTest, DecompressReadsOnlyTheFramesOwnBytes) {
    ASSERT_TRUE(codec->open("Motion JPEG", 64, 48, 24));
    ASSERT_TRUE(codec->start_decoder());
    videoframe_t small_raw, big_raw, packed_small, packed_big, decoded;
    // A flat picture compresses to a JPEG of a different length than the patterned one.
    fill(small_raw, std::vector<BYTE>(64 * 48 * 3, 0x80)); // flat: another size of JPEG
    fill(big_raw, avi_test::picture(64, 48, 24, 1));
    for (videoframe_t* p : {&packed_small, &packed_big})
        ASSERT_TRUE(p->alloc(std::uint32_t(tvx::vfw::jpeg_max_size(64, 48))));
    ASSERT_TRUE(codec->compress(&big_raw, &packed_big));
    ASSERT_TRUE(codec->compress(&small_raw, &packed_small)); // the format now names the other size
    // Read by the format's size, the big frame would be cut short or read past its end. (Which of
    // the two is larger rests on the Huffman tables each frame was coded with.)
    ASSERT_NE(packed_small.size, packed_big.size);
    // The big frame in a buffer of exactly its size: ASan sees any read past it.
    videoframe_t exact;
    ASSERT_TRUE(exact.alloc(packed_big.size));
    std::memcpy(exact.data, packed_big.data, packed_big.size);
    exact.size = packed_big.size;
    // The flags are copied too, so decompress sees the same key-frame mark as the original packed
    // frame.
    exact.flags = packed_big.flags;
    ASSERT_TRUE(decoded.alloc(64 * 48 * 3));
    ASSERT_TRUE(codec->decompress(&exact, &decoded));
    EXPECT_GT(avi_test::psnr(bytes_of(decoded), avi_test::picture(64, 48, 24, 1)), 25.0);
}

TEST_F(CodecTest, KeyFramesAndPreviousFramesOfATemporalCodec) {
    // The fake is flagged temporal, so the codec object has to pass a previous frame and key-frame
    // flags. UpdateCodecList is needed for the catalogue to list it.
    fake_codec temporal(FAKT, u"Temporal codec", {.flags = VIDCF_TEMPORAL});
    codec->UpdateCodecList();
    const int position = position_of("Temporal codec");
    ASSERT_TRUE(codec->open(position, 16, 8, 24));
    ASSERT_TRUE(codec->start_decoder());
    const auto first = avi_test::picture(16, 8, 24, 1), second = avi_test::picture(16, 8, 24, 2);
    videoframe_t raw, packed, decoded;
    ASSERT_TRUE(packed.alloc(16 * 8 * 3));
    ASSERT_TRUE(decoded.alloc(16 * 8 * 3));

    fill(raw, first);
    // Even with no key frame asked for, the first frame comes back as a key frame.
    packed.flags = 0;
    ASSERT_TRUE(codec->compress(&raw, &packed));
    EXPECT_EQ(packed.flags, AVIIF_KEYFRAME) << "the first frame has nothing to refer to";
    fill(raw, second);
    ASSERT_TRUE(codec->compress(&raw, &packed));
    EXPECT_EQ(packed.flags, 0) << "a delta frame";
    ASSERT_TRUE(codec->decompress(&packed, &decoded));
    // 255 asks for a key frame, as the check that follows shows.
    packed.flags = 255;
    ASSERT_TRUE(codec->compress(&raw, &packed));
    EXPECT_EQ(packed.flags, AVIIF_KEYFRAME) << "asked for";
    // An explicit flags argument reaches the codec unchanged, as the last entry of
    // decompress_flags shows.
    ASSERT_TRUE(codec->decompress(&packed, &decoded, 0x4));

    // One entry per compress call: only the first had no previous frame. The third call gets
    // second as its previous frame because raw still held it.
    EXPECT_THAT(temporal.script.previous_given, ElementsAre(false, true, true));
    ASSERT_EQ(temporal.script.previous_frames.size(), 2u);
    EXPECT_EQ(temporal.script.previous_frames[0], first);
    EXPECT_EQ(temporal.script.previous_frames[1], second);
    // The decompress of the delta frame was marked as not a key frame.
    EXPECT_THAT(temporal.script.decompress_flags, ElementsAre(DWORD(ICDECOMPRESS_NOTKEYFRAME), DWORD(0x4)));

    // A reopen starts without a previous frame, whatever the last open left behind.
    ASSERT_TRUE(codec->open(position, 16, 8, 24));
    packed.flags = 0;
    ASSERT_TRUE(codec->compress(&raw, &packed));
    // The fourth compress, the first after the reopen, is given no previous frame.
    EXPECT_THAT(temporal.script.previous_given, ElementsAre(false, true, true, false));
}

TEST_F(CodecTest, ACodecFaultIsLoggedAndTheObjectStaysUsable) {
    fake_codec faulty(FAKT, u"Faulty codec");
    // As the checks below show, with this setting the first compress succeeds, the second throws
    // inside the codec and the third succeeds again.
    faulty.script.throw_at = 1;
    codec->UpdateCodecList();
    ASSERT_TRUE(codec->open(position_of("Faulty codec"), 16, 8, 24));
    std::vector<BYTE> frame = avi_test::picture(16, 8, 24, 0);
    videoframe_t packed;
    ASSERT_TRUE(packed.alloc(16 * 8 * 3));
    EXPECT_TRUE(codec->compress(frame.data(), &packed, long(frame.size())));
    // Clears the log so the check below sees only the fault's message.
    new_log();
    EXPECT_FALSE(codec->compress(frame.data(), &packed, long(frame.size())));
    EXPECT_THAT(new_log(), ElementsAre("videocompress:: codec internal error"));
    EXPECT_TRUE(codec->compress(frame.data(), &packed, long(frame.size())));
}

TEST_F(CodecTest, OpenCompatibleFindsACodecThatDoesBothWays) {
    fake_codec fake(FAKT, u"Fake codec");
    BITMAPINFOHEADER format = avi_test::rgb_header(64, 48, 24);
    ICINFO unknown{};
    unknown.fccType = ICTYPE_VIDEO;
    unknown.fccHandler = MAKEFOURCC('X', 'V', 'I', 'D');
    // No installed codec matches the FourCC; the fake's equal open and close counts show every
    // codec tried was closed again.
    EXPECT_FALSE(codec->opencompatible(&unknown, &format));
    EXPECT_EQ(fake.script.opened, fake.script.closed);
    EXPECT_EQ(codec->get_bihCompressed(), nullptr);

    ICINFO wanted{};
    wanted.fccType = ICTYPE_VIDEO;
    wanted.fccHandler = tvx::vfw::FOURCC_MJPG;
    ASSERT_TRUE(codec->opencompatible(&wanted, &format));
    ICINFO info{};
    ASSERT_TRUE(codec->get_codecdata(&info));
    EXPECT_EQ(info.fccHandler, tvx::vfw::FOURCC_MJPG);
    // opencompatible starts only the compressor, so no decompressed format exists yet.
    EXPECT_EQ(codec->get_bihDecompressed(), nullptr) << "compression begun, decompression not";
    EXPECT_EQ(codec->get_bihInput()->biWidth, 64);
}

TEST(VideoFrame, LockedFramesKeepTheirBufferAndBorrowedOnesAreNeverFreed) {
    std::vector<tvx::win32::message_box_request> boxes;
    // The sink collects the message boxes instead of showing them and answers each with IDOK.
    tvx::win32::scoped_message_box_sink sink([&](const tvx::win32::message_box_request& r) {
        boxes.push_back(r);
        return IDOK;
    });
    std::vector<std::uint8_t> mine(16, 7);
    {
        videoframe_t frame;
        // borrow points the frame at the caller's buffer; its destructor at the end of the block
        // must leave that buffer alone.
        ASSERT_TRUE(frame.borrow(mine.data(), 16));
        EXPECT_EQ(frame.size, 16u);
    } // ASan reports a free of the borrowed buffer
    videoframe_t frame;
    ASSERT_TRUE(frame.alloc(8));
    std::uint8_t* kept = frame.data;
    frame.locked = true;
    // While locked, alloc and free both refuse, keep the buffer and capacity, and each raises one
    // warning box, hence the two boxes checked below.
    EXPECT_FALSE(frame.alloc(32));
    EXPECT_FALSE(frame.free());
    EXPECT_EQ(frame.data, kept);
    EXPECT_EQ(frame.capacity, 8u);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "videoframe_t is locked. cant alloc data");
    EXPECT_EQ(boxes[0].caption, "videoframe_t class");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONWARNING);
    // Unlocked again before the frame goes out of scope at the end of the test.
    frame.locked = false;
}

} // namespace
