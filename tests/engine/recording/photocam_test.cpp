#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <thread>

#include "engine/recording/clip_naming.h"
#include "engine/recording/photocam.h"
#include "platform/vcl/jpeg.h"
#include "platform/vcl/qt_app.h"
#include "platform/win32/paths.h"
#include "tests/dead_pid.h"
#include "tests/engine/recording/speeding_overlay.h"
#include "tests/fifo_trap.h"
#include "tests/report_capture.h"
#include "tests/temp_folder.h"
#include "tests/wait.h"

namespace {

namespace fs = std::filesystem;

constexpr TColor stock_color = 0x808080;

// Runs each test in a fresh current folder, where the stock photo may be made.
struct photocam_fixture : ::testing::Test {
    void SetUp() override {
        // As the program does at start, before any thread draws text.
        vcl::ensure_qt();
        folder.emplace();
        set_overlay_colors(0);
    }
    // The camera's thread must be gone before the folder goes; each test's camera ends with its scope.
    void TearDown() override { folder.reset(); }

    std::optional<tvx::test::temp_current_folder> folder;
    static void make_stock_photo() {
        fs::create_directories("camera/virtualcam");
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(800, 600);
        b.Canvas()->Brush()->SetColor(stock_color);
        b.Canvas()->FillRect(Rect(0, 0, 800, 600));
        TJPEGImage j;
        j.Assign(&b);
        j.SaveToFile(virtualcam_t::stock_photo);
    }
    static overlay_t block() { return tvx::test::speeding_overlay({.speed1 = 95, .speed2 = 90}); }
    // Requests until the camera takes one (it refuses while busy).
    static bool request_when_idle(virtualcam_t& cam, const char* name, const overlay_t& o) {
        return tvx::test::wait_for([&] { return cam.request(name, &o); });
    }
};

TEST(Photocam, InterfaceTakesNoPhoto) {
    iphotocam_t none;
    overlay_t o{};
    EXPECT_FALSE(none.available());
    EXPECT_FALSE(none.request("x.jpg", &o));
}

TEST_F(photocam_fixture, StampsTheStockPhotoAndRefusesWhileBusy) {
    make_stock_photo();
    virtualcam_t cam;
    EXPECT_TRUE(cam.available());
    overlay_t o = block();
    ASSERT_TRUE(cam.request("first.jpg", &o));
    // The caller's block may change at once: the camera works from its own copy.
    o.frame_time.wYear = 1999;
    EXPECT_FALSE(cam.request("second.jpg", &o));
    // Taken once the first photo is saved.
    ASSERT_TRUE(request_when_idle(cam, "third.jpg", o));
    ASSERT_TRUE(fs::exists("first.jpg"));
    EXPECT_FALSE(fs::exists("second.jpg"));
    EXPECT_FALSE(fs::exists(tvx::win32::native_path(tvx::recording::partial_path("first.jpg"))));
    ASSERT_TRUE(request_when_idle(cam, "fourth.jpg", o));
    EXPECT_TRUE(fs::exists("third.jpg")) << "the later request's name was taken";

    TJPEGImage photo;
    photo.LoadFromFile("first.jpg");
    TBitmap b;
    b.Assign(&photo);
    ASSERT_EQ(b.Width(), 800);
    ASSERT_EQ(b.Height(), 600);
    // The 35-point band: line height 54, first box frame from (5, 3) down to row 56.
    auto near = [&](int x, int y, TColor want) {
        TColor got = b.Canvas()->Pixel(x, y);
        for (int shift : {0, 8, 16})
            if (std::abs(((got >> shift) & 0xFF) - ((want >> shift) & 0xFF)) > 40) return false;
        return true;
    };
    EXPECT_TRUE(near(5, 30, 0x404040));
    EXPECT_TRUE(near(400, 400, stock_color));
    bool white = false;
    for (int x = 8; x < 450 && !white; ++x)
        for (int y = 4; y < 57 && !white; ++y)
            white = near(x, y, clWhite);
    EXPECT_TRUE(white) << "the band's text is drawn";
}

TEST_F(photocam_fixture, APartialPhotoOfAProgramKilledWhileItWroteItIsRemovedAtTheNextStart) {
    make_stock_photo();
    tvx::recording::make_clip_folders();
    const std::string photo = std::string(tvx::recording::photo_folder) + "\\20240517_140309.jpg";
    // A program killed in the middle of a photo's write: here by the file size limit's signal.
    const pid_t child = ::fork();
    if (child == 0) {
        rlimit small{1000, 1000};
        std::signal(SIGXFSZ, SIG_DFL);
        setrlimit(RLIMIT_FSIZE, &small);
        virtualcam_t cam;
        overlay_t o = block();
        cam.request(photo.c_str(), &o);
        tvx::test::wait_for([] { return false; });
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_TRUE(tvx::test::child_ended(child, status)) << "the program never ended";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the program was not killed while it wrote";
    ASSERT_FALSE(fs::is_empty("clips/hires-photo")) << "no partial photo was left";

    tvx::recording::remove_stale_partial_files();
    EXPECT_TRUE(fs::is_empty("clips/hires-photo"));
}

TEST_F(photocam_fixture, MissingStockPhotoDropsTheRequestAndTakesTheNext) {
    tvx::test::report_capture reports;
    virtualcam_t cam;
    overlay_t o = block();
    ASSERT_TRUE(cam.request("lost.jpg", &o));
    ASSERT_TRUE(request_when_idle(cam, "next.jpg", o));
    EXPECT_FALSE(fs::exists("lost.jpg"));
    const auto reported = reports.texts_of("virtualcam_t");
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported[0].rfind("no photo for \"lost.jpg\": ", 0), 0u) << reported[0];
    EXPECT_FALSE(cam.request(nullptr, &o));
}

TEST_F(photocam_fixture, StockPhotoThatIsAFifoDropsTheRequestWithoutWaitingOnIt) {
    tvx::test::report_capture reports;
    fs::create_directories("camera/virtualcam");
    tvx::test::fifo_trap fifo(tvx::win32::native_path(virtualcam_t::stock_photo));
    virtualcam_t cam;
    overlay_t o = block();
    ASSERT_TRUE(cam.request("fifo.jpg", &o));
    ASSERT_TRUE(request_when_idle(cam, "next.jpg", o));
    EXPECT_FALSE(fifo.waited());
    EXPECT_FALSE(fs::exists("fifo.jpg"));
    ASSERT_FALSE(reports.texts_of("virtualcam_t").empty());
}

} // namespace
