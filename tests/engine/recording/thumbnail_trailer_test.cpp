// The 36-byte clip record and the trailer that carries it behind each thumbnail.

#include "engine/recording/thumbnail_trailer.h"

#include "engine/core/file.h"
#include "tests/engine/recording/clip_files.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using tvx::test::bytes;

// 2024-05-17 14:03:09.000 local time, 72 km/h against a limit of 60, oncoming, radar ready, stationary.
cliprecord_t golden_record() {
    return tvx::test::record_at(0x01DAA862F2864C80ull, 72);
}

// The expected 36 bytes of the golden record, fixed so that any change in its layout or in
// record_at shows up as a mismatch.
const bytes golden_record_bytes = {0x80, 0x4c, 0x86, 0xf2, 0x62, 0xa8, 0xda, 0x01, 0x48, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0x48, 0x00, 0x00, 0x00, 0x3c, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Each field gets distinct byte values, so the raw bytes show the offset of each field and that it
// is stored low byte first; -2 shows as FE FF FF FF.
TEST(ClipRecord, HoldsItsFieldsAtTheirOffsetsLittleEndian) {
    cliprecord_t r{};
    r.time = tvx::test::filetime(0x0807060504030201ull);
    r.speed1 = 0x0C0B0A09;
    r.speed2 = -2;
    r.test_speed = 0x14131211;
    r.limit = 0x18171615;
    r.direction = -1;
    // Bytes 28 to 31 read 01 00 00 00 here, so radar_ok fills four bytes of the record.
    r.radar_ok = 1;
    r.mode = 0x24232221;
    bytes raw(sizeof r);
    std::memcpy(raw.data(), &r, sizeof r);
    const bytes expected = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C,
                            0xFE, 0xFF, 0xFF, 0xFF, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                            0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x21, 0x22, 0x23, 0x24};
    EXPECT_EQ(raw, expected);
}

// The trailer is 40 bytes: the 36 record bytes, then 4 check bytes.
TEST(ThumbnailTrailer, IsTheRecordFollowedByItsCrcInTheEngineVariant) {
    const bytes trailer = tvx::test::trailer_of(golden_record());
    ASSERT_EQ(trailer.size(), 40u);
    EXPECT_EQ(bytes(trailer.begin(), trailer.begin() + 36), golden_record_bytes);
    EXPECT_EQ(bytes(trailer.begin() + 36, trailer.end()), (bytes{0x5c, 0x85, 0x0b, 0x3d}));
}

// Complements only the last four bytes, turning the engine's value into the usual CRC-32, which
// the reader must reject.
bytes with_standard_crc(bytes file) {
    // The usual CRC-32 is the complement of the engine's value.
    for (std::size_t i = file.size() - 4; i < file.size(); ++i)
        file[i] = static_cast<std::uint8_t>(~file[i]);
    return file;
}

// Toggles the low bit of the byte from_end places from the end: 1 is the last check byte, 40 the
// first record byte.
bytes flipped(bytes file, std::size_t from_end) {
    file[file.size() - from_end] ^= 0x01;
    return file;
}

// cut(bare, 39) drops the last check byte, leaving too little for a trailer.
bytes cut(bytes file, std::size_t n) {
    file.resize(n);
    return file;
}

struct trailer_case {
    const char* what;
    bytes file;
    bool accepted;
};

// The trailer is taken from the file's last 40 bytes: a 40-byte file with nothing before it is
// accepted, and one byte appended after it moves the window and fails the check.
TEST(ThumbnailTrailer, IsFoundByPositionAndCheckedByCrc) {
    tvx::test::temp_current_folder dir;
    const bytes good = tvx::test::thumbnail_of(golden_record());
    const bytes bare = tvx::test::trailer_of(golden_record());
    const trailer_case cases[] = {
        {"jpeg then trailer", good, true},
        {"trailer alone, 40 bytes", bare, true},
        {"39 bytes", cut(bare, 39), false},
        {"empty file", {}, false},
        {"record byte changed", flipped(good, 40), false},
        {"crc byte changed", flipped(good, 1), false},
        {"standard crc", with_standard_crc(good), false},
        {"a byte after the trailer",
         [&] {
             bytes b = good;
             b.push_back(0);
             return b;
         }(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tvx::test::write_bytes(dir.path() / "t.jpg", c.file);
        file_t file;
        ASSERT_TRUE(file.open_existing("t.jpg"));
        // Starts from a different record so the test can tell that a rejected trailer leaves it
        // untouched and an accepted one replaces it with the golden record.
        cliprecord_t record = tvx::test::record_at(7, 1);
        EXPECT_EQ(tvx::recording::read_thumbnail_trailer(file, record), c.accepted);
        const cliprecord_t expected = c.accepted ? golden_record() : tvx::test::record_at(7, 1);
        // memcmp compares the whole object, every byte of the record included.
        EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
    }
}

} // namespace
