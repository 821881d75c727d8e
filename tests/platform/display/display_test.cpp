// The display mode over XRandR on a private X server: the switch, the way back with the refresh rate
// of the original mode, and the way back however a program that switched ends.

#include "platform/display/display.h"

#include "tests/private_x_server.h"
#include "tests/report_capture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using tvx::test::crtc_state;

std::unique_ptr<tvx::test::private_x_server> server;

class DisplayMode : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<tvx::test::private_x_server>(); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override { ASSERT_TRUE(server->ok()) << "Xvfb did not start"; }
    void TearDown() override { ChangeDisplaySettingsA(nullptr, 0); }

    static DEVMODEA mode(DWORD width, DWORD height, DWORD rate, DWORD fields) {
        DEVMODEA m{};
        m.dmSize = sizeof m;
        m.dmPelsWidth = width;
        m.dmPelsHeight = height;
        m.dmDisplayFrequency = rate;
        m.dmFields = fields;
        return m;
    }
    static bool shows(const crtc_state& s, unsigned w, unsigned h) {
        return s.width == w && s.height == h && s.screen_width == int(w) && s.screen_height == int(h);
    }
    static bool eventually_shows(unsigned w, unsigned h) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end) {
            if (shows(server->state(), w, h)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Runs the probe, which switches to 800x600 and then ends as `how` says; returns once it is gone.
    static void run_probe(const char* how, bool kill_it = false) {
        int out[2], in[2];
        ASSERT_EQ(pipe(out), 0);
        ASSERT_EQ(pipe(in), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(in[0], STDIN_FILENO);
            close(out[0]);
            close(in[1]);
            execl(DISPLAY_PROBE, DISPLAY_PROBE, how, nullptr);
            _exit(127);
        }
        close(out[1]);
        close(in[0]);
        char line[16] = {};
        ASSERT_GT(read(out[0], line, sizeof line - 1), 0) << "the probe did not switch";
        close(out[0]);
        EXPECT_TRUE(shows(server->state(), 800, 600));
        const char go = 'g';
        EXPECT_EQ(write(in[1], &go, 1), 1);
        close(in[1]);
        if (kill_it) kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
};

TEST_F(DisplayMode, SwitchesToTheRequestedModeAndBackToTheOriginalOne) {
    const crtc_state original = server->state();
    ASSERT_TRUE(shows(original, 1024, 768));
    DEVMODEA kiosk = mode(800, 600, 75, DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY);
    ASSERT_EQ(ChangeDisplaySettingsA(&kiosk, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    crtc_state now = server->state();
    EXPECT_TRUE(shows(now, 800, 600));
    EXPECT_NEAR(now.rate, 75, 0.5);

    DEVMODEA sixty = mode(800, 600, 60, DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY);
    ASSERT_EQ(ChangeDisplaySettingsA(&sixty, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    EXPECT_NEAR(server->state().rate, 60, 0.5) << "the nearest rate";

    // The way back names only the size: the original mode comes back with its own rate.
    DEVMODEA back = mode(1024, 768, 0, DM_PELSWIDTH | DM_PELSHEIGHT);
    ASSERT_EQ(ChangeDisplaySettingsA(&back, CDS_UPDATEREGISTRY), DISP_CHANGE_SUCCESSFUL);
    now = server->state();
    EXPECT_TRUE(shows(now, 1024, 768));
    EXPECT_EQ(now.rate, original.rate);
}

TEST_F(DisplayMode, ASizeTheOutputDoesNotOfferChangesNothing) {
    DEVMODEA odd = mode(640, 480, 0, DM_PELSWIDTH | DM_PELSHEIGHT);
    EXPECT_EQ(ChangeDisplaySettingsA(&odd, CDS_FULLSCREEN), DISP_CHANGE_BADMODE);
    DEVMODEA kiosk = mode(800, 600, 75, DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY);
    EXPECT_EQ(ChangeDisplaySettingsA(&kiosk, CDS_TEST), DISP_CHANGE_SUCCESSFUL);
    EXPECT_TRUE(shows(server->state(), 1024, 768));
}

TEST_F(DisplayMode, WithoutADisplayEveryChangeFails) {
    const pid_t pid = fork();
    if (pid == 0) {
        unsetenv("DISPLAY");
        execl(DISPLAY_PROBE, DISPLAY_PROBE, "restore", nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the probe's switch must fail";
}

TEST_F(DisplayMode, AMissingGuardIsReportedAndTheSwitchStillHappens) {
    tvx::test::report_capture reports;
    tvx::display::set_display_guard_path("/nonexistent/tarvex-display-guard");
    DEVMODEA kiosk = mode(800, 600, 75, DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY);
    EXPECT_EQ(ChangeDisplaySettingsA(&kiosk, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    tvx::display::set_display_guard_path(nullptr);
    EXPECT_TRUE(shows(server->state(), 800, 600));
    EXPECT_EQ(reports.texts_of("display"),
              std::vector<std::string>{"no guard (/nonexistent/tarvex-display-guard): the original mode is "
                                       "restored only on a normal exit"});
    ASSERT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_TRUE(shows(server->state(), 1024, 768)) << "the way back needs no guard";
}

struct ending {
    const char* how;
    bool kill_it;
};

TEST_F(DisplayMode, TheOriginalModeComesBackHoweverTheProgramEnds) {
    const ending endings[] = {
        {"restore", false}, {"exit", false}, {"exception", false}, {"signal", false}, {"hang", true},
    };
    for (const ending& e : endings) {
        SCOPED_TRACE(e.how);
        run_probe(e.how, e.kill_it);
        EXPECT_TRUE(eventually_shows(1024, 768));
    }
}

} // namespace
