// The main window unit's process-wide globals: empty holders at start, settings saved at exit.

#include "console/unit1_globals.h"
#include "engine/config/config.h"
#include "engine/core/critsection.h"
#include "engine/devices/usbcontroller.h"

#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

TEST(MainUnitGlobals, HoldersStartEmpty) {
    EXPECT_TRUE(lens_ptr.empty());
    EXPECT_TRUE(global_ptr.empty());
    EXPECT_TRUE(radar_ptr.empty());
    EXPECT_EQ(current_global, nullptr);
}

// The process ends with the settings written into the current directory of that moment, and the
// flags record is gone by then.
TEST(MainUnitGlobals, ExitSavesTheSettingsIntoTheCurrentDirectory) {
    tvx::test::temp_current_folder dir;
    EXPECT_EXIT(
        {
            cfg.speed_limit = 77;
            global_ptr.reset(new GLOBAL);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::ifstream in(dir.path() / "config.dat", std::ios::binary);
    const std::vector<std::uint8_t> saved{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(saved.size(), 2736u);
    EXPECT_EQ(saved[0], 77);
    EXPECT_EQ(saved[1] | saved[2] | saved[3], 0);
}

// Says at its destruction whether the settings have been written and the flags record is still there.
void tell_what_is_left(const char* who) {
    std::fprintf(stderr, "%s released: settings %s, flags %s\n", who,
                 std::filesystem::exists("config.dat") ? "saved" : "not saved",
                 current_global ? "still there" : "gone");
}

// Put in as the radar's link, it tells when the radar lets go of it: when the radar is released. (A class
// derived from IRadar could not tell: the radar's thread runs before a derived constructor is done.)
class probe_link final : public USBController {
public:
    ~probe_link() override { tell_what_is_left("radar"); }
};

class probe_lens final : public ILens {
public:
    ~probe_lens() override { tell_what_is_left("lens"); }
};

// At exit the radar goes before the settings are written, and the flags record after; the lens last.
TEST(MainUnitGlobals, ExitReleasesTheRadarSavesTheSettingsThenReleasesTheFlagsAndTheLens) {
    tvx::test::temp_current_folder dir;
    EXPECT_EXIT(
        {
            lens_ptr.reset(new probe_lens);
            global_ptr.reset(new GLOBAL);
            radar_ptr.reset(new IRadar);
            {
                // The polling thread uses its link only inside the radar lock.
                cclock_t lock;
                radar_ptr.get()->transport.reset(new probe_link);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "radar released: settings not saved, flags still there\n"
        "lens released: settings saved, flags gone\n");
}

} // namespace
