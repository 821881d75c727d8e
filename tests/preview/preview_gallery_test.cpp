// A picture of the preview window showing a recorded frame with its band, for a person to look at:
// written to the test artifacts as preview_window.png.

#include <QDir>
#include <QImage>

#include <cstdlib>

#include "engine/recording/overlay.h"
#include "platform/vcl/widget_bridge.h"
#include "platform/win32/codepage.h"
#include "tests/engine/recording/speeding_overlay.h"
#include "tests/preview/preview_window_fixture.h"

using namespace preview_test;

namespace {

// A road scene of the camera's size with the band as the recorder stamps it.
std::unique_ptr<TBitmap> recorded_frame(int width, int height, int k) {
    // Builds a sky graded by row over the upper half, a grey road below, white dashes every 90
    // pixels at three quarters of the height, and a red car that moves 6 pixels to the right with
    // each k.
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(width, height);
    TCanvas* c = b->Canvas();
    for (int y = 0; y < height; ++y) {
        // For a height of 576 the top row gives (90, 140, 220), and row 287 gives sky 127 and so
        // (132, 171, 220).
        int sky = 255 * y / height;
        c->Brush()->SetColor(y < height / 2 ? TColor(RGB(BYTE(90 + sky / 3), BYTE(140 + sky / 4), 220))
                                            : TColor(RGB(80, 82, 86)));
        c->FillRect(Rect(0, y, width, y + 1));
    }
    c->Brush()->SetColor(clWhite);
    for (int x = 0; x < width; x += 90)
        c->FillRect(Rect(x + 10, height * 3 / 4, x + 60, height * 3 / 4 + 8));
    c->Brush()->SetColor(TColor(RGB(180, 30, 30)));
    // The car is 220 × 100 pixels of (180, 30, 30): from x 200 to 420 in frame 0 and from 242 to
    // 462 in frame 7; this red is what the gallery test counts later.
    c->FillRect(Rect(200 + 6 * k, height / 2 + 40, 420 + 6 * k, height / 2 + 140));

    // The place is converted to CP1251 and handed to the overlay as a C string, so place must live
    // until the band is drawn, which it does as a local of this function.
    const std::string place = tvx::win32::utf8_to_cp1251("ул. Ленина, 12");
    overlay_t overlay = tvx::test::speeding_overlay({.speed1 = 92, .speed2 = 64, .place = place.c_str()});
    set_overlay_colors(0);
    // The lock is held while the band tools are chosen and the band is drawn, and it is released
    // only when the function returns.
    canvas_lock lock(c);
    int line = select_band_tools(c, 11);
    draw_overlay_band(c, &overlay, line, true, 92);
    return b;
}

} // namespace

TEST_F(PreviewWindow, GalleryPictureOfARecordedFrameWithItsBand) {
    const int width = 720, height = 576;
    std::string path = dir / "gallery.avi";
    aviwriter_t* w = aviwriter_t::create(path.c_str(), 40);
    ASSERT_NE(w, nullptr);
    AVICOMPRESSOPTIONS options{};
    options.fccType = ICTYPE_VIDEO;
    options.fccHandler = MJPG;
    // The first frame only sets the compression from its format; the loop then adds 8 frames with
    // k from 0 to 7.
    auto first = recorded_frame(width, height, 0);
    ASSERT_EQ(aviwriter_t::set_compression(w, first->Handle(), &options), 0);
    for (int k = 0; k < 8; ++k) {
        auto frame = recorded_frame(width, height, k);
        ASSERT_EQ(aviwriter_t::add_frame(w, frame->Handle()), 0);
    }
    ASSERT_EQ(aviwriter_t::close(w), 0);

    window->LoadClip(path);
    // The slider counts from 0, so position 5 is the sixth of the 8 frames.
    window->ScrollBar1->SetPosition(5);
    vcl::testing::process_messages();
    EXPECT_EQ(window->mFrameLabel->Caption(), "кадр 6/8");
    EXPECT_TRUE(boxes.boxes.empty());

    const char* artifacts = std::getenv("TARVEX_TEST_ARTIFACTS");
    // Falls back to the current folder when the variable is unset; mkpath creates the folder if it
    // is missing.
    const std::string folder = artifacts ? artifacts : ".";
    QDir().mkpath(QString::fromStdString(folder));
    const std::string png = folder + "/preview_window.png";
    ASSERT_TRUE(vcl::testing::save_picture(window, png));
    std::printf("gallery: %s\n", png.c_str());
    QImage shot(QString::fromStdString(png));
    EXPECT_EQ(shot.width(), window->ClientWidth());

    // The picture area: the scroll box's flat lowered bevel, one line inside its edge, then its own
    // colour where the paint box leaves it, and the frame over the paint box.
    const int left = window->ScrollBox1->Left(), top = window->ScrollBox1->Top();
    // right and bottom are the last pixels inside the scroll box, hence the minus one.
    const int right = left + window->ScrollBox1->Width() - 1, bottom = top + window->ScrollBox1->Height() - 1;
    const QColor bevel = vcl::qt_color(clBtnShadow), box(0, 80, 138);
    // The four corners and the middles of the top and left edges must all show the bevel.
    for (const QPoint& edge :
         {QPoint(left, top), QPoint(right, top), QPoint(left, bottom), QPoint(right, bottom),
          QPoint((left + right) / 2, top), QPoint(left, (top + bottom) / 2)})
        EXPECT_EQ(shot.pixelColor(edge), bevel) << edge.x() << "," << edge.y();
    // One pixel in from the corners, the scroll box's own colour must show.
    EXPECT_EQ(shot.pixelColor(left + 1, top + 1), box);
    EXPECT_EQ(shot.pixelColor(right - 1, bottom - 1), box);
    int red = 0;
    // The scan skips two pixels at each edge and counts the pixels red enough to be the car; 5000
    // is far below the car's 220 × 100 = 22000 pixels in the recorded frame.
    for (int y = top + 2; y < bottom - 1; ++y)
        for (int x = left + 2; x < right - 1; ++x) {
            const QColor c = shot.pixelColor(x, y);
            red += c.red() > 140 && c.green() < 80 && c.blue() < 80;
        }
    EXPECT_GT(red, 5000) << "the red car of the frame";
}
