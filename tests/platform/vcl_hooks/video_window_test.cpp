// Pictures from a streaming thread appear over the control that owns the video window, and stop
// safely when that control goes.

#include "tests/platform/vcl/window_fixture.h"

#include "platform/dshow/video_host.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl_hooks/video_window.h"

#include <thread>
#include <vector>

using namespace vcl_test;

namespace {

void present_solid(HWND owner, BYTE b, BYTE g, BYTE r, RECT position) {
    std::vector<BYTE> pixels(64 * 48 * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = b, pixels[i + 1] = g, pixels[i + 2] = r;
    tvx::dshow::VideoWindowState w;
    w.owner = owner;
    w.visible = true;
    w.position = position;
    std::thread streaming([&] { tvx::dshow::video_host()->present(w, {pixels.data(), 64, 48, 64 * 4}); });
    streaming.join();
}

TEST_F(WindowTest, PicturesFromAStreamingThreadFillTheVideoWindowOfTheirControl) {
    vcl::install_video_host();
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 200, 150);
    panel->SetColor(clGray);
    show();
    present_solid(panel->Handle(), 0, 0, 255, RECT{20, 10, 180, 130});
    ASSERT_TRUE(wait_for([&] {
        const QImage img = panel->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return pixel(img, 100, 70) == clRed;
    }));
    const QImage img = panel->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(pixel(img, 5, 5), clGray);
    EXPECT_EQ(pixel(img, 179, 129), clRed);
    EXPECT_NE(pixel(img, 181, 131), clRed);

    // The control goes; later pictures for its handle are dropped, and nothing is drawn where it was.
    const HWND gone = panel->Handle();
    TObject::Free(panel);
    QCoreApplication::processEvents();
    auto form_pixel = [&](int x, int y) {
        return pixel(client()->grab().toImage().convertToFormat(QImage::Format_RGB32), x, y);
    };
    const TColor underneath = form_pixel(100, 70);
    present_solid(gone, 255, 0, 0, RECT{0, 0, 200, 150});
    // The window thread handles pictures in order: once a later one for a live control shows, the
    // one for the gone control has had its turn.
    auto* later = new TPanel(form);
    later->SetParent(form);
    later->SetBounds(220, 10, 60, 40);
    present_solid(later->Handle(), 0, 255, 0, RECT{0, 0, 60, 40});
    ASSERT_TRUE(wait_for([&] {
        const QImage img = later->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return pixel(img, 30, 20) == clLime;
    }));
    EXPECT_EQ(form_pixel(100, 70), underneath);
    EXPECT_NE(form_pixel(100, 70), clBlue);
}

// Renderers hand RGB32 frames over bottom-up, rows a negative stride apart; any width copies whole.
TEST_F(WindowTest, BottomUpPicturesOfAnyWidthShowUpright) {
    vcl::install_video_host();
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 200, 150);
    show();
    constexpr int width = 63, height = 48, stride = width * 4;
    std::vector<BYTE> pixels(std::size_t(stride) * height);
    for (int row = 0; row < height; ++row) // memory row 0 is the picture's bottom row
        for (int x = 0; x < width; ++x) {
            BYTE* p = &pixels[std::size_t(row) * stride + x * 4];
            const bool top = row >= height / 2;
            p[0] = x == width - 1 ? 0 : top ? 0 : 255;
            p[1] = x == width - 1 ? 255 : 0;
            p[2] = x == width - 1 ? 0 : top ? 255 : 0;
            p[3] = 0;
        }
    tvx::dshow::VideoWindowState w;
    w.owner = panel->Handle();
    w.visible = true;
    w.position = RECT{20, 10, 180, 130};
    std::thread streaming([&] {
        tvx::dshow::video_host()->present(
            w, {pixels.data() + std::ptrdiff_t(height - 1) * stride, width, height, -stride});
    });
    streaming.join();
    auto shown = [&] { return panel->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    ASSERT_TRUE(wait_for([&] { return pixel(shown(), 100, 30) == clRed; }));
    const QImage img = shown();
    EXPECT_EQ(pixel(img, 100, 110), clBlue);
    EXPECT_EQ(pixel(img, 179, 30), clLime);
    EXPECT_EQ(pixel(img, 179, 110), clLime);
}

} // namespace
