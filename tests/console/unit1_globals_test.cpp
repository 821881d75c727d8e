// The main window unit's process-wide globals: empty holders at start, settings saved at exit.

#include "console/unit1_globals.h"
#include "engine/config/config.h"

#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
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

} // namespace
