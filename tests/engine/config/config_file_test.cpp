// The settings file: the exact image written at exit, and how short, long and damaged files load.

#include "engine/config/config.h"

#include "tests/report_capture.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using bytes = std::vector<std::uint8_t>;

// The whole image is 2736 bytes: ten 256-byte place slots from offset 156 end at 2715, the zoom
// byte follows at 2716, three 32-bit fields sit at 2720, 2724 and 2728, the radar byte is at 2732,
// and 2733 to 2735 are padding.
constexpr std::size_t file_size = 2736;

// Writes little-endian whatever the host order, so the expected images are fixed byte strings;
// 0x01020304 at offset 0 gives 04 03 02 01, and -33 keeps its two's-complement bits as DF FF FF
// FF.
void put_le32(bytes& b, std::size_t offset, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        b[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The defaults, placed at the offsets of the file layout, independently of the class.
bytes default_image() {
    // Every byte not set here stays zero: the empty texts, the zero flags and all padding.
    bytes b(file_size, 0);
    put_le32(b, 0, 60);   // speed limit
    put_le32(b, 4, 10);   // clip length
    put_le32(b, 8, 0);    // direction
    put_le32(b, 12, -33); // sensitivity
    b[2732] = 1;          // radar type
    return b;
}

// Offsets of the last byte of each text slot: codec name, then the ten place names.
std::vector<std::size_t> text_ends() {
    // The codec name takes 128 bytes from 16, so it ends at 143; place i takes 256 bytes from 156
    // + 256 * i, ending at 411 for the first and 2715 for the tenth. The loader zeroes these bytes
    // whatever the file holds.
    std::vector<std::size_t> ends{16 + 127};
    for (std::size_t i = 0; i < 10; ++i)
        ends.push_back(156 + 256 * i + 255);
    return ends;
}

bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, const bytes& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
}

bytes image_of(const config_t& c) {
    // Reads the config_image base of the object and relies on that base being laid out exactly as
    // the file.
    const auto* p = reinterpret_cast<const std::uint8_t*>(static_cast<const tvx::config::config_image*>(&c));
    return bytes(p, p + file_size);
}

bytes pattern(std::size_t n) {
    // Byte i is (7 * i + 3) mod 256, so neighbouring bytes differ and a copy shifted by one byte
    // no longer matches.
    bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

// Lowers the process's file-size limit for its lifetime; writes past it fail instead of raising SIGXFSZ.
class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes) {
        // SIGXFSZ is ignored before the limit drops, so a write past the limit returns an error
        // instead of ending the test process.
        previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lowered = previous_;
        // Only the soft limit is lowered; the hard limit stays, so the destructor can raise it
        // back.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~file_size_limit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_signal_);
    }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;

private:
    rlimit previous_{};
    void (*previous_signal_)(int) = nullptr;
};

class ConfigFile : public ::testing::Test {
protected:
    // Each test gets its own empty current folder, so the relative name "config.dat" starts
    // absent.
    tvx::test::temp_current_folder dir;
};

TEST_F(ConfigFile, NoFileGivesTheDefaultsAndExitWritesExactlyTheDefaultImage) {
    {
        // Construction loads the file or, with none, keeps the defaults; the destructor at the end
        // of this scope writes the file, which is why it exists only afterwards.
        config_t c;
        EXPECT_EQ(c.speed_limit, 60);
        EXPECT_EQ(c.clip_length, 10);
        EXPECT_EQ(c.direction, 0);
        EXPECT_EQ(c.sensitivity, -33);
        EXPECT_EQ(c.radar_type, 1);
        EXPECT_EQ(c.codec_name[0], 0);
        EXPECT_EQ(c.codec_type, 0u);
        EXPECT_EQ(c.codec_handler, 0u);
        EXPECT_EQ(c.deinterlace, 0);
        EXPECT_EQ(c.label_format, 0);
        EXPECT_EQ(c.mobility, 0);
        EXPECT_EQ(c.show_patrol_speed, 0);
        EXPECT_EQ(c.zoom_on_record, 0);
        EXPECT_FALSE(std::filesystem::exists("config.dat"));
    }
    EXPECT_EQ(read_file("config.dat"), default_image());
}

TEST_F(ConfigFile, FieldsLandAtTheirFileOffsets) {
    {
        // Every field gets a non-default value; the save at the scope's end must put each one at
        // its offset and leave all else as in the defaults.
        config_t c;
        c.speed_limit = 0x01020304;
        c.clip_length = -2;
        c.direction = 1;
        c.sensitivity = -60;
        std::strcpy(c.codec_name, "MJPG codec");
        c.codec_type = 0x73646976;    // "vids"
        c.codec_handler = 0x47504A4D; // "MJPG"
        c.deinterlace = 1;
        std::strcpy(c.locations[0], "\xCC\xEE\xF1\xEA\xE2\xE0"); // a place name in code page 1251
        std::strcpy(c.locations[9], "last");
        c.zoom_on_record = 1;
        c.label_format = 1;
        c.mobility = 1;
        c.show_patrol_speed = 1;
        c.radar_type = 2;
    }
    bytes expected = default_image();
    put_le32(expected, 0, 0x01020304);
    put_le32(expected, 4, -2);
    put_le32(expected, 8, 1);
    put_le32(expected, 12, -60);
    std::memcpy(&expected[16], "MJPG codec", 10);
    put_le32(expected, 144, 0x73646976);
    put_le32(expected, 148, 0x47504A4D);
    put_le32(expected, 152, 1);
    // Only the six name bytes are copied: the terminator and the rest of the slot are already zero
    // in the defaults.
    std::memcpy(&expected[156], "\xCC\xEE\xF1\xEA\xE2\xE0", 6);
    std::memcpy(&expected[156 + 9 * 256], "last", 4);
    expected[2716] = 1;
    put_le32(expected, 2720, 1);
    put_le32(expected, 2724, 1);
    put_le32(expected, 2728, 1);
    expected[2732] = 2;
    EXPECT_EQ(read_file("config.dat"), expected);
}

// A file of n bytes: its bytes replace the leading n bytes of the defaults, the rest stays.
TEST_F(ConfigFile, ShortFilesOverwriteOnlyTheirLeadingBytes) {
    // Sizes 0 and 1, one inside the codec name, 2733 just past the radar byte, and one short of
    // the full image.
    for (std::size_t n :
         {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{2733}, file_size - 1}) {
        SCOPED_TRACE(n);
        const bytes file = pattern(n);
        write_file("config.dat", file);
        config_t c;
        bytes expected = default_image();
        std::copy(file.begin(), file.end(), expected.begin());
        // The loader zeroes the last byte of every text slot the file covered; for slots beyond
        // the file it rewrites a zero already there.
        for (std::size_t end : text_ends())
            expected[end] = 0;
        EXPECT_EQ(image_of(c), expected);
    }
}

TEST_F(ConfigFile, A100ByteFileSetsTheNumbersAndTheStartOfTheCodecName) {
    // File bytes 16 to 99 fall into the codec name as 'x' with no terminator, so the name reads 84
    // characters before the default zeros of its slot.
    bytes file(100, 'x');
    put_le32(file, 0, 80);
    put_le32(file, 4, 3);
    put_le32(file, 8, 1);
    put_le32(file, 12, -20);
    write_file("config.dat", file);
    config_t c;
    EXPECT_EQ(c.speed_limit, 80);
    EXPECT_EQ(c.clip_length, 3);
    EXPECT_EQ(c.direction, 1);
    EXPECT_EQ(c.sensitivity, -20);
    EXPECT_EQ(std::strlen(c.codec_name), 84u);
    EXPECT_EQ(c.radar_type, 1);
    EXPECT_EQ(c.locations[0][0], 0);
}

TEST_F(ConfigFile, BytesBeyondTheImageAreIgnoredAndNotWrittenBack) {
    bytes file = default_image();
    put_le32(file, 0, 90);
    // 264 extra bytes follow the image; the load takes the first 2736, and the save truncates back
    // to that size.
    file.resize(3000, 0x55);
    write_file("config.dat", file);
    {
        config_t c;
        EXPECT_EQ(c.speed_limit, 90);
    }
    const bytes saved = read_file("config.dat");
    ASSERT_EQ(saved.size(), file_size);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), file.begin()));
}

// Nothing is clamped or converted: padding and out-of-range values come back byte for byte.
TEST_F(ConfigFile, PaddingAndOutOfRangeValuesSurviveALoadAndASave) {
    bytes file = default_image();
    for (std::size_t i : {2717, 2718, 2719, 2733, 2734, 2735})
        file[i] = 0xAA;
    // Radar type 0, sensitivity 500, a 7 in the field at 2720 and a negative clip length are all
    // kept as they stand.
    file[2732] = 0; // radar type 0
    put_le32(file, 12, 500);
    put_le32(file, 2720, 7);
    put_le32(file, 4, -5);
    write_file("config.dat", file);
    {
        config_t c;
        EXPECT_EQ(c.radar_type, 0);
        EXPECT_EQ(c.sensitivity, 500);
        EXPECT_EQ(c.clip_length, -5);
    }
    EXPECT_EQ(read_file("config.dat"), file);
}

TEST_F(ConfigFile, TextsWithoutTerminatorAreCutInsideTheirSlots) {
    // Every byte is 0x41: the speed limit reads four of them, and only the forced zero at each
    // slot's end stops the texts, at 127 and 255 characters.
    write_file("config.dat", bytes(file_size, 'A'));
    config_t c;
    EXPECT_EQ(c.speed_limit, 0x41414141);
    EXPECT_EQ(std::strlen(c.codec_name), 127u);
    for (const auto& place : c.locations)
        EXPECT_EQ(std::strlen(place), 255u);
}

TEST_F(ConfigFile, AReloadKeepsTheCurrentValuesBeyondAShortFile) {
    config_t c;
    c.speed_limit = 99;
    c.radar_type = 2;
    std::strcpy(c.locations[0], "here");
    bytes file(4);
    put_le32(file, 0, 50);
    write_file("config.dat", file);
    // load() on a live object overwrites only as many leading bytes as the file has, here the four
    // of the speed limit; later values keep what was set in memory instead of returning to the
    // defaults.
    c.load();
    EXPECT_EQ(c.speed_limit, 50);
    EXPECT_EQ(c.radar_type, 2);
    EXPECT_STREQ(c.locations[0], "here");
}

TEST_F(ConfigFile, AFolderInPlaceOfTheFileLeavesTheDefaultsAndFailsTheSave) {
    // A folder named config.dat cannot be read as the file, so the defaults stay.
    std::filesystem::create_directory("config.dat");
    config_t c;
    EXPECT_EQ(image_of(c), default_image());
    // Collects the reports issued while it lives; the failed save reports once under "config_t",
    // ending with the system's text for the error.
    tvx::test::report_capture reports;
    EXPECT_FALSE(c.save());
    EXPECT_EQ(reports.texts_of("config_t"),
              std::vector<std::string>{"the settings are not saved to config.dat: Is a directory"});
    EXPECT_TRUE(std::filesystem::is_directory("config.dat"));
    EXPECT_FALSE(std::filesystem::exists(tvx::config::config_side_file_name));
}

// A save that stops part way (here the file-size limit, as a full disk would) must not cost the
// settings already on disk.
TEST_F(ConfigFile, AFailedWriteKeepsThePreviousFile) {
    bytes previous = default_image();
    put_le32(previous, 0, 70);
    write_file("config.dat", previous);
    config_t c;
    c.speed_limit = 110;
    {
        // The 2736-byte image cannot fit under a 1000-byte limit, so this save fails part way.
        file_size_limit limit(1000);
        EXPECT_FALSE(c.save());
    }
    EXPECT_EQ(read_file("config.dat"), previous);
    EXPECT_FALSE(std::filesystem::exists(tvx::config::config_side_file_name));
    // With the limit lifted at the scope's end, the same object saves, and only the speed limit
    // differs from the earlier file.
    ASSERT_TRUE(c.save());
    bytes latest = previous;
    put_le32(latest, 0, 110);
    EXPECT_EQ(read_file("config.dat"), latest);
}

} // namespace
