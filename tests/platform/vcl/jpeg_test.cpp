/*
 * Tests JPEG encoding and decoding through memory streams and files, and the open and create rules
 * of TFileStream. paint_test_picture draws large flat areas that survive compression within a
 * small error, and expect_near checks each colour channel against a tolerance. flat_jpeg and load
 * make JPEG bytes and read them back, which lets one test rewrite a frame header to claim a huge
 * picture. Tests that touch the disk work in a temporary folder named by the process id and remove
 * it at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/jpeg.h"
#include "tests/fifo_trap.h"

namespace {

// Left half red, right half blue, one green row at the top: survives JPEG within a small error.
void paint_test_picture(TBitmap& b, TPixelFormat format) {
    b.SetPixelFormat(format);
    b.SetSize(64, 32);
    TCanvas* c = b.Canvas();
    c->Brush()->SetColor(clRed);
    c->FillRect(Rect(0, 0, 32, 32));
    c->Brush()->SetColor(clBlue);
    c->FillRect(Rect(32, 0, 64, 32));
    c->Brush()->SetColor(clLime);
    // The lime band is drawn last, over the top 8 rows of both halves, so (30, 2) is lime while
    // rows below keep red or blue.
    c->FillRect(Rect(0, 0, 64, 8));
}

void expect_near(TColor got, TColor want, const char* where) {
    // Shifts 0, 8 and 16 pick the red, green and blue bytes of a TColor; each may differ by up to
    // 24.
    for (int shift : {0, 8, 16})
        EXPECT_NEAR((got >> shift) & 0xFF, (want >> shift) & 0xFF, 24) << where << std::hex << " got " << got;
}

class JpegRoundTrip : public ::testing::TestWithParam<TPixelFormat> {};

TEST_P(JpegRoundTrip, PictureSurvivesWithTrailingBytesAfterTheImage) {
    TBitmap src;
    paint_test_picture(src, GetParam());
    TJPEGImage jpeg;
    jpeg.Assign(&src);
    jpeg.SetCompressionQuality(90);
    jpeg.Compress();
    TMemoryStream m;
    jpeg.SaveToStream(m);
    const char trailer[] = "thumbnail record that follows the picture";
    // Extra bytes follow the JPEG data in the stream; loading must still give the right size and
    // colours.
    m.WriteBuffer(trailer, sizeof trailer);

    m.SetPosition(0);
    TJPEGImage back;
    back.LoadFromStream(m);
    EXPECT_EQ(back.Width(), 64);
    EXPECT_EQ(back.Height(), 32);
    TBitmap out;
    out.Assign(&back);
    // The decoded bitmap is 24-bit whichever format the source had.
    EXPECT_EQ(out.PixelFormat(), pf24bit);
    expect_near(out.Canvas()->Pixel(8, 20), clRed, "left");
    expect_near(out.Canvas()->Pixel(56, 20), clBlue, "right");
    expect_near(out.Canvas()->Pixel(30, 2), clLime, "top row stays at the top");
}

INSTANTIATE_TEST_SUITE_P(Formats, JpegRoundTrip, ::testing::Values(pf24bit, pf32bit));

TEST(Jpeg, QualityChangesTheCompressedSize) {
    TBitmap src;
    src.SetPixelFormat(pf24bit);
    src.SetSize(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            src.Canvas()->SetPixel(x, y, TColor((x * 37 + y * 91) * 2654435761u));
    TJPEGImage jpeg;
    jpeg.Assign(&src);
    jpeg.SetCompressionQuality(30);
    jpeg.Compress();
    std::size_t low = jpeg.Data().size();
    jpeg.SetCompressionQuality(95);
    jpeg.Compress();
    EXPECT_GT(jpeg.Data().size(), low);
}

TEST(Jpeg, DamagedOrMissingDataRaisesAndKeepsTheImage) {
    TBitmap src;
    paint_test_picture(src, pf24bit);
    TJPEGImage jpeg;
    jpeg.Assign(&src);
    TMemoryStream good;
    jpeg.SaveToStream(good);

    const char junk[] = "not a picture";
    TMemoryStream bad;
    bad.WriteBuffer(junk, sizeof junk);
    bad.SetPosition(0);
    TJPEGImage loaded;
    EXPECT_THROW(loaded.LoadFromStream(bad), EJPEG);
    // Compress on an image with nothing assigned also raises.
    EXPECT_THROW(TJPEGImage().Compress(), EJPEG);

    // A header with the scan cut short still decodes to a picture of the right size.
    TMemoryStream cut;
    // Drops the last 40 bytes, so the header is whole and the scan is cut short.
    cut.WriteBuffer(good.Memory(), int(good.Size() - 40));
    cut.SetPosition(0);
    loaded.LoadFromStream(cut);
    TBitmap out;
    out.Assign(&loaded);
    EXPECT_EQ(out.Width(), 64);

    // Only the first bytes of a header: refused when decoded.
    TMemoryStream header;
    header.WriteBuffer(good.Memory(), 4);
    header.SetPosition(0);
    EXPECT_THROW(loaded.LoadFromStream(header), EJPEG);
    // The failed load leaves the 64-pixel picture from the earlier cut load in place.
    EXPECT_EQ(loaded.Width(), 64);
}

// The JPEG bytes of a picture of one flat colour.
std::vector<BYTE> flat_jpeg(int width, int height) {
    TBitmap src;
    src.SetPixelFormat(pf24bit);
    src.SetSize(width, height);
    src.Canvas()->Brush()->SetColor(clGray);
    src.Canvas()->FillRect(Rect(0, 0, width, height));
    TJPEGImage jpeg;
    jpeg.Assign(&src);
    jpeg.Compress();
    return jpeg.Data();
}

void load(TJPEGImage& jpeg, const std::vector<BYTE>& bytes) {
    TMemoryStream m;
    m.WriteBuffer(bytes.data(), int(bytes.size()));
    m.SetPosition(0);
    jpeg.LoadFromStream(m);
}

TEST(Jpeg, AHeaderClaimingFarMorePixelsThanItsDataCanHoldIsRefusedBeforeThePictureIsMade) {
    // A 16 x 16 image whose frame header is rewritten to claim 8000 x 8000 (192 MB of picture).
    std::vector<BYTE> forged = flat_jpeg(16, 16);
    const BYTE frame_marker[] = {0xFF, 0xC0};
    auto sof = std::search(forged.begin(), forged.end(), std::begin(frame_marker), std::end(frame_marker));
    ASSERT_NE(sof, forged.end());
    // Skips the 2-byte marker, 2-byte length and 1-byte precision to reach height and then width,
    // each big-endian: 8000 >> 8 is 31 and 8000 & 0xFF is 64. At 3 bytes a pixel, 8000 x 8000 is
    // 192,000,000 bytes.
    const std::size_t at = std::size_t(sof - forged.begin()) + 5; // marker, length, precision
    forged[at] = forged[at + 2] = 8000 >> 8;
    forged[at + 1] = forged[at + 3] = 8000 & 0xFF;
    TJPEGImage jpeg;
    load(jpeg, forged);
    EXPECT_EQ(jpeg.Width(), 8000) << "the header alone is read as it is";
    // Decoding into a picture is where the forged size is refused.
    EXPECT_THROW(jpeg.DIBNeeded(), EJPEG);

    // A real picture of one flat colour codes its blocks in a few bits each and still decodes.
    TJPEGImage flat;
    // A genuine 2048 x 2048 picture must not be caught by that refusal.
    load(flat, flat_jpeg(2048, 2048));
    flat.DIBNeeded();
    TBitmap out;
    out.Assign(&flat);
    EXPECT_EQ(out.Width(), 2048);
    expect_near(out.Canvas()->Pixel(1000, 1000), clGray, "middle");
}

TEST(Jpeg, FilesUseBackslashPathsAndMissingFileRaises) {
    auto dir = std::filesystem::temp_directory_path() / ("vcl_jpeg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "sub");
    TBitmap src;
    paint_test_picture(src, pf24bit);
    TJPEGImage jpeg;
    jpeg.Assign(&src);
    // Backslashes in the name must be mapped so the file lands in the sub folder.
    std::string name = dir.string() + "\\sub\\photo.jpg";
    jpeg.SaveToFile(name);
    EXPECT_TRUE(std::filesystem::exists(dir / "sub" / "photo.jpg"));
    TJPEGImage back;
    back.LoadFromFile(name);
    EXPECT_EQ(back.Width(), 64);
    EXPECT_THROW(back.LoadFromFile(dir.string() + "/missing.jpg"), EFOpenError);
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {

TEST(FileStream, CreateReplacesAndOpenNeedsAnExistingFile) {
    auto dir = std::filesystem::temp_directory_path() / ("vcl_stream_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string name = (dir / "data.bin").string();
    {
        // The second fmCreate replaces the file, so six bytes become two.
        TFileStream f(name, fmCreate);
        f.WriteBuffer("abcdef", 6);
    }
    {
        TFileStream f(name, fmCreate | fmShareExclusive);
        f.WriteBuffer("xy", 2);
    }
    TFileStream r(name, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(r.Size(), 2);
    char buf[4] = {};
    // Read returns the short count, while ReadBuffer at the end raises.
    EXPECT_EQ(r.Read(buf, 4), 2);
    EXPECT_THROW(r.ReadBuffer(buf, 1), EReadError);
    EXPECT_THROW(TFileStream((dir / "none.bin").string(), fmOpenRead), EFOpenError);
    // Creating in a folder that does not exist raises EFCreateError, not EFOpenError.
    EXPECT_THROW(TFileStream((dir / "no" / "x.bin").string(), fmCreate), EFCreateError);
    {
        // Neither a read nor a create waits on a FIFO under the name; both are refused.
        tvx::test::fifo_trap fifo((dir / "fifo").string());
        for (unsigned short mode : {fmOpenRead, fmOpenReadWrite})
            EXPECT_THROW(TFileStream(fifo.path(), mode), EFOpenError);
        EXPECT_THROW(TFileStream(fifo.path(), fmCreate), EFCreateError);
        EXPECT_THROW(TFileStream(dir.string(), fmOpenRead), EFOpenError) << "a folder";
        EXPECT_FALSE(fifo.waited());
    }
    std::filesystem::remove_all(dir);
}

} // namespace
