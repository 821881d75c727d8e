// The flags record and the pointer through which the program reaches it.

#include "engine/config/global.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(FlagsRecord, StartsClearedAndIsReachableWhileItLives) {
    ASSERT_EQ(current_global, nullptr);
    {
        GLOBAL flags;
        EXPECT_EQ(current_global, &flags);
        EXPECT_EQ(flags.admin, 0);
        EXPECT_EQ(flags.debug, 0);
        EXPECT_EQ(flags.sensor, 0);
        EXPECT_EQ(flags.runcamera, 0);
        EXPECT_EQ(flags.radar_type, 0);
    }
    EXPECT_EQ(current_global, nullptr);
}

// A holder given a new record makes the new one before it lets the old one go.
TEST(FlagsRecord, ReplacingTheRecordKeepsThePointerOnTheNewOne) {
    auto old_flags = std::make_unique<GLOBAL>();
    auto new_flags = std::make_unique<GLOBAL>();
    old_flags.reset();
    EXPECT_EQ(current_global, new_flags.get());
    new_flags.reset();
    EXPECT_EQ(current_global, nullptr);
}

} // namespace
