// Clips compressed from the camera's own YCbCr against the RGB path they replace: the band must read as
// it does on an RGB frame, before and after Motion JPEG, and the picture must stay as close to the
// camera's.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/recording/camera_frame.h"
#include "engine/recording/overlay.h"
#include "platform/vcl/qt_app.h"
#include "platform/vfw/frame_format.h"
#include "platform/vfw/icm.h"
#include "tests/engine/recording/speeding_overlay.h"
#include "video/pixel_convert.h"

namespace {

using tvx::recording::camera_frame;
using tvx::vfw::FOURCC_YUY2;
using tvx::vfw::FOURCC_YV12;

// Compares camera_frame, which stamps the overlay band straight onto a YUY2 or YV12 camera frame,
// with the RGB path, where the frame is converted to a bottom-up 24-bit bitmap and the band is
// drawn on its canvas. Synthetic camera pictures are built in either layout, passed through Motion
// JPEG with the video compression manager, and scored by luma PSNR against the camera's own Y
// samples. The parameterised tests check picture quality, where band pixels land and their luma,
// that a frame reused over a run stamps like a fresh one, and the conversion back to RGB. A last
// test checks field doubling in both layouts.
constexpr DWORD MJPG = MAKEFOURCC('M', 'J', 'P', 'G');
// One font size serves both paths, so fit and select_band_tools give the same line height.
constexpr int font_size = 11;

// A camera-like picture: smooth colour gradients with some fine texture, studio-range YCbCr.
std::vector<BYTE> camera_picture(DWORD fourcc, LONG w, LONG h) {
    // Luma stays in studio range: 16 + 219 × (0.5 ± 0.35) spans about 49 to 202, and the texture
    // term adds −4 to +4.
    auto y_at = [](LONG x, LONG y) {
        return int(16 + 219 * (0.5 + 0.35 * std::sin(x / 37.0) * std::cos(y / 23.0)) +
                   ((x * 7 + y * 13) % 9) - 4);
    };
    // Chroma swings around 128: U by up to 80 and V by up to 70, both inside 16 to 240.
    auto u_at = [&](LONG x, LONG y) { return int(128 + 80 * std::sin((x + 2 * y) / 90.0)); };
    auto v_at = [&](LONG x, LONG y) { return int(128 + 70 * std::cos((2 * x - y) / 70.0)); };
    // YUY2 takes 2 bytes a pixel, and YV12 takes 1 for Y plus half as much again for chroma. At
    // 720 × 576 that is 829440 bytes in YUY2 and 414720 + 207360 = 622080 in YV12.
    std::vector<BYTE> p(std::size_t(w) * std::size_t(h) * (fourcc == FOURCC_YUY2 ? 2 : 1) +
                        (fourcc == FOURCC_YV12 ? std::size_t(w) * std::size_t(h) / 2 : 0));
    if (fourcc == FOURCC_YUY2) {
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; x += 2) {
                BYTE* q = p.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 2;
                q[0] = BYTE(y_at(x, y));
                q[1] = BYTE(u_at(x, y));
                q[2] = BYTE(y_at(x + 1, y));
                q[3] = BYTE(v_at(x, y));
            }
        return p;
    }
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x)
            p[std::size_t(y) * std::size_t(w) + std::size_t(x)] = BYTE(y_at(x, y));
    // After the full Y plane, YV12 stores V and then U, each at half width and half height,
    // sampled at even rows and columns.
    BYTE* v_plane = p.data() + std::size_t(w) * std::size_t(h);
    BYTE* u_plane = v_plane + std::size_t(w / 2) * std::size_t(h / 2);
    for (LONG y = 0; y < h / 2; ++y)
        for (LONG x = 0; x < w / 2; ++x) {
            v_plane[std::size_t(y) * std::size_t(w / 2) + std::size_t(x)] = BYTE(v_at(2 * x, 2 * y));
            u_plane[std::size_t(y) * std::size_t(w / 2) + std::size_t(x)] = BYTE(u_at(2 * x, 2 * y));
        }
    return p;
}

// The camera frame as the capture library hands it to an RGB recorder: bottom-up 24-bit.
std::vector<BYTE> to_rgb(DWORD fourcc, const std::vector<BYTE>& frame, LONG w, LONG h) {
    std::vector<BYTE> rgb(std::size_t(w) * std::size_t(h) * 3);
    if (fourcc == FOURCC_YUY2)
        kolbrin::yuy2_to_rgb24(rgb.data(), frame.data(), int(w), int(h));
    else
        kolbrin::yv12_to_rgb24(rgb.data(), frame.data(), int(w), int(h));
    return rgb;
}

// One frame through the Motion JPEG codec and back to bottom-up 24 bits.
std::vector<BYTE> mjpg_round_trip(const BITMAPINFOHEADER& in, const void* bits) {
    // Compressed as a single keyframe. EXPECT is used instead of ASSERT because a gtest helper
    // that returns a value cannot use ASSERT.
    HIC c = ICOpen(ICTYPE_VIDEO, MJPG, ICMODE_FASTCOMPRESS);
    EXPECT_NE(c, nullptr);
    BITMAPINFOHEADER input = in, packed{};
    EXPECT_EQ(ICSendMessage(c, ICM_COMPRESS_GET_FORMAT, DWORD_PTR(&input), DWORD_PTR(&packed)), ICERR_OK);
    // The output buffer takes the codec's own maximum size for this input.
    std::vector<BYTE> data(
        std::size_t(ICSendMessage(c, ICM_COMPRESS_GET_SIZE, DWORD_PTR(&input), DWORD_PTR(&packed))));
    EXPECT_EQ(ICSendMessage(c, ICM_COMPRESS_BEGIN, DWORD_PTR(&input), DWORD_PTR(&packed)), ICERR_OK);
    DWORD flags = 0;
    EXPECT_EQ(LONG(ICCompress(c, ICCOMPRESS_KEYFRAME, &packed, data.data(), &input, const_cast<void*>(bits),
                              nullptr, &flags, 0, 0, 0, nullptr, nullptr)),
              ICERR_OK);
    ICClose(c);
    HIC d = ICOpen(ICTYPE_VIDEO, MJPG, ICMODE_FASTDECOMPRESS);
    BITMAPINFOHEADER out{};
    EXPECT_EQ(ICSendMessage(d, ICM_DECOMPRESS_GET_FORMAT, DWORD_PTR(&packed), DWORD_PTR(&out)), ICERR_OK);
    // The decoder picks its output format, and its biSizeImage sizes the buffer.
    std::vector<BYTE> decoded(out.biSizeImage);
    EXPECT_EQ(ICSendMessage(d, ICM_DECOMPRESS_BEGIN, DWORD_PTR(&packed), DWORD_PTR(&out)), ICERR_OK);
    EXPECT_EQ(LONG(ICDecompress(d, 0, &packed, data.data(), &out, decoded.data())), ICERR_OK);
    ICClose(d);
    return decoded;
}

double luma(const BYTE* bgr) {
    // BT.601 luma weights, with the bytes in blue, green, red order.
    return 0.299 * bgr[2] + 0.587 * bgr[1] + 0.114 * bgr[0];
}

// Luma PSNR of a bottom-up 24-bit picture against the camera's own luma, brought to full range.
double luma_psnr(const std::vector<BYTE>& picture, DWORD fourcc, const std::vector<BYTE>& camera, LONG w,
                 LONG h) {
    double sum = 0;
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
            const BYTE stored =
                fourcc == FOURCC_YUY2 ? camera[(std::size_t(y) * w + x) * 2] : camera[std::size_t(y) * w + x];
            const double d =
                luma(&picture[(std::size_t(h - 1 - y) * w + x) * 3]) - (stored - 16) * 255.0 / 219.0;
            sum += d * d;
        }
    const double mse = sum / double(w * h);
    // Identical pictures would give an infinite PSNR, so they score a fixed 99 dB.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

class CameraYcbcr : public ::testing::TestWithParam<DWORD> {
protected:
    // Makes sure the Qt app exists before any bitmap is made.
    void SetUp() override { vcl::ensure_qt(); }
    static constexpr LONG w = 720, h = 576;
};

TEST_P(CameraYcbcr, MotionJpegFromTheCameraYcbcrIsAtLeastAsCloseToTheCameraAsThroughRgb) {
    const DWORD fourcc = GetParam();
    const std::vector<BYTE> frame = camera_picture(fourcc, w, h);
    const std::vector<BYTE> camera = to_rgb(fourcc, frame, w, h);
    const BITMAPINFOHEADER ycbcr = tvx::vfw::ycbcr_frame(w, h, fourcc);
    ASSERT_TRUE(tvx::vfw::is_ycbcr_frame(&ycbcr));
    // Both round trips are scored against the same YCbCr frame, not against the converted RGB.
    const std::vector<BYTE> direct = mjpg_round_trip(ycbcr, frame.data());
    const std::vector<BYTE> through_rgb = mjpg_round_trip(tvx::vfw::rgb_frame(w, h, 24), camera.data());
    const double direct_db = luma_psnr(direct, fourcc, frame, w, h),
                 rgb_db = luma_psnr(through_rgb, fourcc, frame, w, h);
    EXPECT_GE(direct_db, rgb_db) << "through RGB " << rgb_db << " dB";
    std::printf("luma PSNR against the camera: %.2f dB from YCbCr, %.2f dB through RGB\n", direct_db, rgb_db);
    // An absolute floor as well, so two equally poor results cannot pass.
    EXPECT_GT(direct_db, 30.0);
    // The colours survive too: the picture is upright and its chroma is that of the RGB path.
    double chroma_error = 0;
    // Mean absolute difference over every colour byte of the two decoded pictures; a flipped or
    // recoloured picture would go far past 2.5.
    for (std::size_t i = 0; i < direct.size(); ++i)
        chroma_error += std::abs(int(direct[i]) - int(through_rgb[i]));
    EXPECT_LT(chroma_error / double(direct.size()), 2.5);
}

TEST_P(CameraYcbcr, BandReadsAsOnTheRgbFrameAndTouchesNothingElse) {
    const DWORD fourcc = GetParam();
    const std::vector<BYTE> original = camera_picture(fourcc, w, h);
    overlay_t overlay = tvx::test::speeding_overlay(
        {.place = "\xCC\xEE\xF1\xEA\xE2\xE0 \xF3\xEB. \xC4\xF3\xE1\xEE\xE2\xE0\xFF"}); // Москва ул. Дубовая

    for (int label_format : {0, 1}) {
        set_overlay_colors(label_format);
        // Today's path: the frame in RGB, the band drawn on it.
        TBitmap rgb;
        rgb.SetPixelFormat(pf24bit);
        rgb.SetSize(int(w), int(h));
        std::vector<BYTE> picture = to_rgb(fourcc, original, w, h);
        // The bitmap's row y is the picture's row h - 1 - y, since the picture is bottom-up.
        for (int y = 0; y < h; ++y)
            std::memcpy(rgb.ScanLine(y), picture.data() + std::size_t(h - 1 - y) * w * 3, std::size_t(w) * 3);
        int line_height = 0;
        {
            canvas_lock lock(rgb.Canvas());
            line_height = select_band_tools(rgb.Canvas(), font_size);
            rgb.Canvas()->Pen()->SetColor(overlay_outline_color);
            draw_overlay_band(rgb.Canvas(), &overlay, line_height, true, 72);
        }
        std::vector<BYTE> today(picture.size());
        // The drawn rows go back to bottom-up order so the RGB frame can be compressed the same
        // way as the direct one.
        for (int y = 0; y < h; ++y)
            std::memcpy(today.data() + std::size_t(h - 1 - y) * w * 3, rgb.ScanLine(y), std::size_t(w) * 3);

        camera_frame frame;
        // fit must choose the same line height as the RGB path's tools.
        EXPECT_EQ(frame.fit(tvx::vfw::ycbcr_frame(w, h, fourcc), font_size), line_height);
        ASSERT_EQ(frame.format().biSizeImage, original.size());
        std::memcpy(frame.bits(), original.data(), original.size());
        frame.stamp_band(&overlay, line_height, 72);
        const std::vector<BYTE> stamped(frame.bits(), frame.bits() + original.size());

        // Below the strip nothing changed; the strip holds the whole band (box frames, texts, place).
        TBitmap* strip = frame.strip();
        const int rows = strip->Height();
        // The band spans more than two lines yet stops short of the frame's bottom.
        ASSERT_GT(rows, 2 * line_height);
        ASSERT_LT(rows, h);
        // Bytes per row of Y are 2 in YUY2, where chroma is interleaved, and 1 in YV12; for YV12
        // the compare below covers only the rest of the Y plane.
        const std::size_t luma_bytes = std::size_t(w) * (fourcc == FOURCC_YUY2 ? 2 : 1);
        EXPECT_EQ(std::memcmp(stamped.data() + rows * luma_bytes, original.data() + rows * luma_bytes,
                              std::size_t(h - rows) * luma_bytes),
                  0);
        // The RGB band must also end within the strip's rows, or the strip would miss part of it.
        for (int y = rows; y < h; ++y) {
            const BYTE* row = static_cast<const BYTE*>(rgb.ScanLine(y));
            const BYTE* was = picture.data() + std::size_t(h - 1 - y) * w * 3;
            ASSERT_EQ(std::memcmp(row, was, std::size_t(w) * 3), 0) << "the RGB band reaches row " << y;
        }

        // Every band pixel lands where today's path draws it, its luma that of the band's colour (its
        // chroma is shared with the neighbours it is stored with, as the JPEG of an RGB frame shares it).
        int band_pixels = 0;
        for (int y = 0; y < rows; ++y) {
            const auto* key = static_cast<const BYTE*>(strip->ScanLine(y));
            const auto* theirs = static_cast<const BYTE*>(rgb.ScanLine(y));
            for (int x = 0; x < w; ++x) {
                const BYTE* k = key + 3 * x;
                // Pixels holding this exact byte triple are not band pixels and are skipped.
                if (k[0] == 0xFF && k[1] == 0 && k[2] == 0xFF) continue;
                ++band_pixels;
                // Each key pixel must equal the one the RGB path drew.
                ASSERT_EQ(std::memcmp(k, theirs + 3 * x, 3), 0) << "x " << x << " y " << y;
                const BYTE stored = fourcc == FOURCC_YUY2 ? stamped[(std::size_t(y) * w + x) * 2]
                                                          : stamped[std::size_t(y) * w + x];
                // The stored Y is the band colour's luma in studio range, within 1: a luma of 255
                // must be stored as 235.
                ASSERT_NEAR(stored, 16 + 219 * luma(k) / 255, 1.0) << "x " << x << " y " << y;
            }
        }
        EXPECT_GT(band_pixels, 2000);

        // After Motion JPEG, each glyph and outline pixel is told as such as often as through RGB.
        const std::vector<BYTE> decoded_mine = mjpg_round_trip(frame.format(), stamped.data());
        const std::vector<BYTE> decoded_today = mjpg_round_trip(tvx::vfw::rgb_frame(w, h, 24), today.data());
        // Glyphs are 255 and outlines 64 in label format 0; in format 1 they are 0 and 192.
        const double text_luma = label_format == 0 ? 255 : 0, outline_luma = label_format == 0 ? 64 : 192;
        int misread_mine = 0, misread_today = 0;
        double error_mine = 0, error_today = 0; // how far the decoded luma strays from the drawn one
        for (int y = 0; y < rows; ++y) {
            const auto* key = static_cast<const BYTE*>(strip->ScanLine(y));
            for (int x = 0; x < w; ++x) {
                const BYTE* k = key + 3 * x;
                if (k[0] == 0xFF && k[1] == 0 && k[2] == 0xFF) continue;
                const bool is_text = std::abs(luma(k) - text_luma) < 1;
                auto read_as_text = [&](const std::vector<BYTE>& d) {
                    const double l = luma(d.data() + std::size_t(h - 1 - y) * w * 3 + std::size_t(x) * 3);
                    // A decoded pixel reads as text when its luma is nearer the text value than
                    // the outline value.
                    return std::abs(l - text_luma) < std::abs(l - outline_luma);
                };
                misread_mine += read_as_text(decoded_mine) != is_text;
                misread_today += read_as_text(decoded_today) != is_text;
                const std::size_t at = std::size_t(h - 1 - y) * w * 3 + std::size_t(x) * 3;
                // Each term is divided by band_pixels, so the sums end as mean errors.
                error_mine += std::abs(luma(&decoded_mine[at]) - luma(k)) / band_pixels;
                error_today += std::abs(luma(&decoded_today[at]) - luma(k)) / band_pixels;
            }
        }
        std::printf("label format %d: %d of %d band pixels misread after Motion JPEG from YCbCr, %d through "
                    "RGB; mean luma error %.2f against %.2f\n",
                    label_format, misread_mine, band_pixels, misread_today, error_mine, error_today);
        // The direct path may be up to 5% plus half a step worse in mean luma error: against 4.0
        // through RGB, up to 4.7 passes.
        EXPECT_LE(error_mine, error_today * 1.05 + 0.5) << "label format " << label_format;
        // It may also misread at most one band pixel in 200 more: with 4000 band pixels, 20 more.
        EXPECT_LE(misread_mine, misread_today + band_pixels / 200)
            << "label format " << label_format << ": " << misread_mine << " of " << band_pixels
            << " band pixels misread, through RGB " << misread_today;
    }
}

// A band that stays as it was is written again from what was drawn: each frame of a run, whatever came
// before it, must come out as a frame stamped alone, also when the picture under it changes.
TEST_P(CameraYcbcr, EachFrameOfARunIsStampedAsAFrameAlone) {
    const DWORD fourcc = GetParam();
    constexpr LONG tall = 96;
    overlay_t overlay = tvx::test::speeding_overlay();
    struct step {
        WORD second;
        int speed;
        int label_format;
        int picture_shift; // another picture under the same band
    };
    // Each step changes one thing or nothing from the one before. The repeated step checks an
    // unchanged band; the others change the second, the speed, the label colours or the picture.
    const step steps[] = {
        {7, 72, 0, 0}, {7, 72, 0, 3}, {7, 72, 0, 3}, {8, 72, 0, 5}, {8, 73, 0, 5},
        {8, -1, 0, 7}, {8, -1, 1, 7}, {8, -1, 1, 9}, {9, 99, 0, 0},
    };
    const BITMAPINFOHEADER format = tvx::vfw::ycbcr_frame(w, tall, fourcc);
    camera_frame run;
    // run is fitted once and reused for every step; each step compares it with a newly fitted
    // frame.
    const int line_height = run.fit(format, font_size);
    for (const step& s : steps) {
        set_overlay_colors(s.label_format);
        overlay.frame_time = SYSTEMTIME{2024, 5, 0, 7, 9, 8, s.second, 0};
        // The picture is generated wider and cut to the frame's size, so its rows fall at other
        // offsets and the content under the band shifts.
        std::vector<BYTE> picture = camera_picture(fourcc, w + 2 * s.picture_shift, tall);
        picture.resize(format.biSizeImage);
        for (std::size_t i = 0; i < picture.size(); ++i)
            picture[i] = BYTE(picture[i] + s.picture_shift * (i % 7));

        std::memcpy(run.bits(), picture.data(), picture.size());
        run.stamp_band(&overlay, line_height, s.speed);
        camera_frame alone;
        alone.fit(format, font_size);
        std::memcpy(alone.bits(), picture.data(), picture.size());
        alone.stamp_band(&overlay, line_height, s.speed);
        // Any state the reused frame kept from earlier steps would show up as a difference here.
        EXPECT_EQ(std::memcmp(run.bits(), alone.bits(), picture.size()), 0)
            << "second " << s.second << ", speed " << s.speed << ", label format " << s.label_format
            << ", picture " << s.picture_shift;
        EXPECT_NE(std::memcmp(run.bits(), picture.data(), picture.size()), 0) << "no band";
    }
    // Leaves the colours of label format 0 for the tests that run after.
    set_overlay_colors(0);
}

// The picture in RGB, as a thumbnail is made from it, is the capture library's own RGB of the frame
// but for rounding: upright, each pixel with its own chroma.
TEST_P(CameraYcbcr, PictureInRgbIsTheLibrarysRgbOfTheFrame) {
    const DWORD fourcc = GetParam();
    const std::vector<BYTE> original = camera_picture(fourcc, w, h);
    camera_frame frame;
    frame.fit(tvx::vfw::ycbcr_frame(w, h, fourcc), font_size);
    std::memcpy(frame.bits(), original.data(), original.size());
    TBitmap rgb;
    frame.to_bitmap(&rgb);
    ASSERT_EQ(rgb.Width(), w);
    ASSERT_EQ(rgb.Height(), h);
    ASSERT_EQ(rgb.PixelFormat(), pf24bit);
    // expected is bottom-up while rgb's row y is top-down, hence row h - 1 - y.
    const std::vector<BYTE> expected = to_rgb(fourcc, original, w, h); // bottom-up
    int worst = 0;
    for (LONG y = 0; y < h; ++y) {
        const auto* row = static_cast<const BYTE*>(rgb.ScanLine(int(y)));
        const BYTE* want = expected.data() + std::size_t(h - 1 - y) * std::size_t(w) * 3;
        for (LONG i = 0; i < w * 3; ++i)
            worst = std::max(worst, std::abs(int(row[i]) - int(want[i])));
    }
    // Rounding may move a byte by up to 2.
    EXPECT_LE(worst, 2);
}

// Runs each parameterised test once per layout, named after its fourcc.
INSTANTIATE_TEST_SUITE_P(Layouts, CameraYcbcr, ::testing::Values(FOURCC_YUY2, FOURCC_YV12),
                         [](const auto& info) { return info.param == FOURCC_YUY2 ? "YUY2" : "YV12"; });

TEST(CameraFrame, DoubledFieldsRepeatEachEvenRowAsOnABitmap) {
    for (DWORD fourcc : {FOURCC_YUY2, FOURCC_YV12}) {
        constexpr LONG w = 64, h = 10;
        camera_frame frame;
        vcl::ensure_qt();
        frame.fit(tvx::vfw::ycbcr_frame(w, h, fourcc), font_size);
        const std::vector<BYTE> original = camera_picture(fourcc, w, h);
        std::memcpy(frame.bits(), original.data(), original.size());
        // Doubled on the YCbCr frame first; then the RGB picture is doubled with the same flag.
        frame.double_fields(false);
        const std::vector<BYTE> doubled(frame.bits(), frame.bits() + original.size());
        // The same as doubling the RGB frame: converting the doubled frame gives the doubled picture.
        TBitmap rgb;
        rgb.SetPixelFormat(pf24bit);
        rgb.SetSize(int(w), int(h));
        const std::vector<BYTE> picture = to_rgb(fourcc, original, w, h);
        for (int y = 0; y < h; ++y)
            std::memcpy(rgb.ScanLine(y), picture.data() + std::size_t(h - 1 - y) * w * 3, std::size_t(w) * 3);
        double_fields(&rgb, false);
        // Converting the doubled YCbCr frame must give exactly the doubled RGB picture, row for
        // row.
        const std::vector<BYTE> converted = to_rgb(fourcc, doubled, w, h);
        for (int y = 0; y < h; ++y)
            EXPECT_EQ(std::memcmp(rgb.ScanLine(y), converted.data() + std::size_t(h - 1 - y) * w * 3,
                                  std::size_t(w) * 3),
                      0)
                << "row " << y;
        // Doubling again with true must leave the already doubled frame unchanged.
        frame.double_fields(true);
        EXPECT_EQ(std::memcmp(frame.bits(), doubled.data(), doubled.size()), 0);
    }
}

} // namespace
