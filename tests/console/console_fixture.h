#pragma once
// The main window built for a test: in a fresh current folder, with silent beeps, recorded message
// boxes and display-mode changes, plenty of free disk space and a command line of the test's choice.

#include "console/unit1.h"
#include "engine/config/config.h"
#include "tests/engine/devices/sim_fixture.h"
#include "tests/platform/vcl/window_fixture.h"
#include "tests/temp_folder.h"

#include "platform/display/display.h"
#include "platform/vcl/params.h"
#include "platform/win32/beep.h"
#include "platform/win32/disk_space.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace console_test {

inline constexpr ULONGLONG mb = 1048576;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        vcl::ensure_windows();
        // The settings a test process starts with come from whatever "config.dat" the last one left.
        cfg.speed_limit = 60;
        cfg.clip_length = 10;
        cfg.direction = 0;
        cfg.deinterlace = 0;
        cfg.mobility = 0;
        cfg.show_patrol_speed = 0;
        cfg.radar_type = 1;
        tvx::win32::set_beep_sink([this](DWORD, DWORD) { ++beeps; });
        tvx::display::set_display_mode_sink([this](const tvx::display::display_mode_request& r) {
            std::lock_guard lock(display_lock);
            display_calls.push_back(r);
            return LONG(DISP_CHANGE_SUCCESSFUL);
        });
        tvx::win32::set_free_space_source([this](const std::string&) -> std::optional<ULONGLONG> {
            const long long bytes = free_space.load();
            if (bytes < 0) return std::nullopt;
            return ULONGLONG(bytes);
        });
    }
    void TearDown() override {
        close();
        tvx::win32::set_free_space_source({});
        tvx::display::set_display_mode_sink({});
        tvx::win32::set_beep_sink({});
        vcl::set_command_line({});
    }

    // Builds the window as the program started with these switches would.
    TForm1* open(std::vector<std::string> switches = {"-admin"}) {
        switches.insert(switches.begin(), "tarvex");
        vcl::set_command_line(switches);
        form = new TForm1(nullptr);
        return form;
    }
    // Closes and destroys it as the program's shutdown does.
    void close() {
        if (!form) return;
        form->Close();
        TObject::Free(form);
        form = nullptr;
    }
    std::vector<tvx::display::display_mode_request> displays() {
        std::lock_guard lock(display_lock);
        return display_calls;
    }

    tvx::test::temp_current_folder folder;
    vcl_test::box_recorder boxes;
    TForm1* form = nullptr;
    std::atomic<int> beeps{0};
    // Free bytes on the drive; negative: the drive cannot be asked.
    std::atomic<long long> free_space{100000LL * mb};

private:
    std::mutex display_lock;
    std::vector<tvx::display::display_mode_request> display_calls;
};

} // namespace console_test
