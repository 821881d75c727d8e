// Radar bytes that need no link: the Sorvan gain and checksums, the Dravel reply decoding.

#include "engine/devices/radar_frames.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using namespace tvx::devices;

TEST(SorvanGain, FollowsTheDecibelScale) {
    const struct {
        int db;
        WORD gain;
    } cases[] = {{-60, 33}, {-33, 734}, {-20, 3277}, {-10, 10362}, {0, 32768}, {-400, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(sorvan_gain(c.db), c.gain) << c.db << " dB";
}

TEST(SorvanGain, OutOfRangeSensitivitiesGiveADefinedWord) {
    // Past 6 dB the gain exceeds the 16-bit word and wraps as the radar's word does; the extremes of
    // a hand-edited settings file overflow to infinity or round to 0, and both give 1.
    const struct {
        int db;
        WORD gain;
    } cases[] = {{6, 65381}, {7, 73358 - 65536}, {INT_MAX, 1}, {INT_MIN, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(sorvan_gain(c.db), c.gain) << c.db << " dB";
}

TEST(SorvanChecksum, SumsFromTheCommandPrefix) {
    const BYTE block[8] = {0x5A, 0x13, 0x07, 0xC4, 0x06, 0x00, 0x21, 0x00};
    EXPECT_EQ(sorvan_sum(0x21 + 0x03, block, 8), BYTE(0x24 + 0x5A + 0x13 + 0x07 + 0xC4 + 0x06 + 0x21));
    EXPECT_EQ(sorvan_sum(0x25, block, 0), 0x25);
    const BYTE ff[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(sorvan_sum(0x25, ff, 8), BYTE(0x25 + 8 * 0xFF));
}

TEST(DravelReply, DecodesTagsEscapesAndEndMarks) {
    const struct {
        std::vector<BYTE> bytes;
        bool ok;
        radar_reading expected;
    } cases[] = {
        {{0xF1, 0x28, 0xF2, 0x3C}, true, {40, 60, 0}},
        {{0xF1, 0xEF, 0xF1, 0x0B, 0xFE, 0x50}, true, {250, 0, 0}},
        {{0xF8, 0x37, 0xFE, 0xF1, 0x4B, 0xF2, 0x00}, true, {75, 0, 55}},
        {{0xF1, 0x28, 0x33}, false, {40, 0, 0}},
        // A separator as the last byte: the reply ends there.
        {{0xF1, 0x28, 0xFE}, true, {40, 0, 0}},
        // 62 + 239 = 301 stands for no value.
        {{0xF1, 0xEF, 0xF1, 0x3E}, true, {0, 0, 0}},
        // Escapes to the top of the range.
        {{0xF2, 0xEF, 0xF2, 0xFF}, true, {0, 494, 0}},
        // An escape whose second byte is another tag, or that is cut short, is no value and fails.
        {{0xF1, 0xEF, 0xF2, 0x10}, false, {0, 0, 0}},
        {{0xF1, 0xEF, 0xF1}, false, {0, 0, 0}},
        // A tag at the very end has the value 0.
        {{0xF1, 0x28, 0xF2}, true, {40, 0, 0}},
        // Nothing after the end mark is looked at.
        {{0xFE, 0x50, 0x99}, true, {0, 0, 0}},
        {{0x00}, false, {0, 0, 0}},
        {{}, true, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        radar_reading r{7, 7, 7};
        EXPECT_EQ(parse_dravel_reply(c.bytes.data(), c.bytes.size(), r), c.ok)
            << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(r.speed1, c.expected.speed1) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(r.speed2, c.expected.speed2) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(r.patrol, c.expected.patrol) << ::testing::PrintToString(c.bytes);
    }
}

TEST(DravelReply, ShownSpeedsDependOnTheMode) {
    const struct {
        radar_reading decoded;
        bool moving;
        radar_reading shown;
    } cases[] = {
        // Moving: the vehicle (F1) becomes speed 2, the patrol speed speed 1.
        {{75, 0, 55}, true, {55, 75, 55}},
        // Stationary: a second speed equal to the first is dropped.
        {{60, 60, 0}, false, {60, 0, 0}},
        {{60, 45, 0}, false, {60, 45, 0}},
    };
    for (const auto& c : cases) {
        const radar_reading shown = dravel_speeds(c.decoded, c.moving);
        EXPECT_EQ(shown.speed1, c.shown.speed1);
        EXPECT_EQ(shown.speed2, c.shown.speed2);
        EXPECT_EQ(shown.patrol, c.shown.patrol);
    }
}

TEST(MovingFloor, ZeroesSpeedsBelowThirtyOnlyWhenMoving) {
    EXPECT_EQ(moving_floor({29, 80, 0}, true).speed2, 0);
    EXPECT_EQ(moving_floor({29, 80, 0}, true).speed1, 0);
    EXPECT_EQ(moving_floor({30, 80, 0}, true).speed2, 80);
    EXPECT_EQ(moving_floor({10, 80, 0}, false).speed2, 80);
}
