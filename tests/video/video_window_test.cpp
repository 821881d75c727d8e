/*
 * Checks how preview video reaches a host window, with a CountingVideoHost installed for each test
 * and a test-signal device in preview mode. Video attached to a panel's handle must fill the
 * panel's client area, follow its later resizes through update_window or change_windowsize, and be
 * hidden once stopped; with no window attached, no frame reaches the host.
 */
#include "capture_fixture.h"
#include "platform/dshow/video_host.h"
#include "platform/vcl/extctrls.h"

#include <chrono>

namespace {

using namespace kolbrin_test;
using namespace std::chrono_literals;

class VideoWindow : public CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        tvx::dshow::set_video_host(host);
        add_device(tvx::dshow::TestSignalConfig{});
        video->SwitchPreviewMode(true);
    }
    void TearDown() override {
        // The host is cleared only after the base teardown, so it is still installed while that
        // runs.
        CaptureTest::TearDown();
        tvx::dshow::set_video_host(nullptr);
    }
    std::shared_ptr<tvx::dshow::CountingVideoHost> host = std::make_shared<tvx::dshow::CountingVideoHost>();
};

TEST_F(VideoWindow, PreviewFillsTheHostWindow) {
    TPanel panel(nullptr);
    panel.SetWidth(320);
    panel.SetHeight(240);
    video->AttachWindow(panel.Handle());
    ASSERT_TRUE(video->open(nullptr));
    video->play();
    // Three frames show the stream is running before the window state is read.
    ASSERT_TRUE(host->wait_for_frames(3, 10s));
    tvx::dshow::VideoWindowState window = host->last_window();
    EXPECT_EQ(window.owner, panel.Handle());
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(window.style, LONG(WS_CHILD | WS_CLIPCHILDREN));
    EXPECT_EQ(window.position.right - window.position.left, panel.ClientWidth());
    EXPECT_EQ(window.position.bottom - window.position.top, panel.ClientHeight());

    // After the host resized its window, update_window follows it.
    panel.SetWidth(400);
    video->update_window();
    window = host->last_window();
    EXPECT_EQ(window.position.right - window.position.left, panel.ClientWidth());
    EXPECT_TRUE(window.visible);
    // change_windowsize does the same.
    panel.SetHeight(300);
    video->change_windowsize();
    window = host->last_window();
    EXPECT_EQ(window.position.bottom - window.position.top, panel.ClientHeight());
    EXPECT_EQ(window.position.right - window.position.left, panel.ClientWidth());
    EXPECT_TRUE(window.visible);
    video->stop();
    EXPECT_FALSE(host->last_window().visible);
}

TEST_F(VideoWindow, WithoutAHostNothingIsShown) {
    ASSERT_TRUE(video->open(nullptr));
    video->play();
    // No window is attached here, so no frame may arrive within half a second.
    EXPECT_FALSE(host->wait_for_frames(1, 500ms));
    EXPECT_FALSE(host->last_window().visible);
}

} // namespace
