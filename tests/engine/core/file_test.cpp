/*
 * Exercises file_t in a fresh current folder: exact and short reads reported through last_read,
 * truncating creation with last_written, 64-bit sizes and seeks, the refusals of a closed file,
 * backslash paths and read-only files. Files are put and checked with standard streams,
 * independently of file_t.
 */
#include "engine/core/file.h"

#include "tests/temp_folder.h"
#include "tests/unprivileged.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class File : public ::testing::Test {
protected:
    static void put(const char* name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string get(const char* name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    tvx::test::temp_current_folder folder;
};

TEST_F(File, ReadsAreExactAndAShortReadFillsOnlyWhatArrived) {
    put("trailer.bin", "abcd");
    file_t file;
    ASSERT_TRUE(file.open_existing("trailer.bin"));
    char buffer[10];
    std::memset(buffer, '.', sizeof buffer);
    // Ten bytes are asked for and four are there: the read fails, yet last_read tells how many
    // arrived, and the six bytes beyond keep their dots.
    EXPECT_FALSE(file.read(buffer, 10));
    EXPECT_EQ(file.last_read, 4u);
    EXPECT_EQ(std::string(buffer, 10), "abcd......");
    EXPECT_TRUE(file.read(buffer, 0)) << "nothing asked, nothing missing, even at the end";
    EXPECT_EQ(file.last_read, 0u);

    file.seek(1);
    EXPECT_TRUE(file.read(buffer, 3));
    EXPECT_EQ(file.last_read, 3u);
    EXPECT_EQ(std::string(buffer, 3), "bcd");
}

TEST_F(File, CreateAlwaysTruncatesAndWritesReportTheirCount) {
    put("config.dat", std::string(3000, 'x'));
    file_t file;
    ASSERT_TRUE(file.open("config.dat", CREATE_ALWAYS));
    EXPECT_EQ(file.size(), 0u);
    EXPECT_TRUE(file.write("12345", 5));
    EXPECT_EQ(file.last_written, 5u);
    EXPECT_EQ(file.size(), 5u);
    file.close();
    EXPECT_EQ(get("config.dat"), "12345");
}

TEST_F(File, SizeAndSeekUseTheFull64Bits) {
    file_t file;
    ASSERT_TRUE(file.open("big.avi", CREATE_ALWAYS));
    // 2^32 + 100 = 4294967396 lies beyond any 32-bit offset; writing there leaves a gap before it
    // that the file system need not store.
    const std::uint64_t far = (std::uint64_t(1) << 32) + 100; // a sparse file
    file.seek(far);
    ASSERT_TRUE(file.write("end", 3));
    EXPECT_EQ(file.size(), far + 3);
    file.seek(far + 1);
    char buffer[2];
    ASSERT_TRUE(file.read(buffer, 2));
    EXPECT_EQ(std::string(buffer, 2), "nd");
}

TEST_F(File, AClosedFileRefusesEverythingAndAFailedOpenStaysClosed) {
    file_t file;
    char buffer[4] = "abc";
    // On a closed file even a zero-byte read fails, unlike on an open one.
    EXPECT_FALSE(file.read(buffer, 0));
    EXPECT_FALSE(file.write(buffer, 1));
    EXPECT_EQ(file.size(), 0u);
    file.seek(10);
    file.close();

    put("first.bin", "1");
    ASSERT_TRUE(file.open_existing("first.bin"));
    EXPECT_STREQ(file.path, "first.bin");
    // A failed open first closes what was open and clears path.
    EXPECT_FALSE(file.open_existing("missing.bin")) << "the first file is closed by the attempt";
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(file.path, nullptr);
    EXPECT_FALSE(file.open(nullptr, OPEN_EXISTING));
}

TEST_F(File, PathsWithBackslashesOpen) {
    std::filesystem::create_directories("clips/thumbnail");
    put("clips/thumbnail/a.jpg", "jpeg");
    file_t file;
    ASSERT_TRUE(file.open_existing("clips\\thumbnail\\a.jpg"));
    EXPECT_EQ(file.size(), 4u);
}

TEST_F(File, AFileThatCannotBeWrittenCannotBeReadEither) {
    ::chmod(".", 0755);
    put("readonly.bin", "data");
    ::chmod("readonly.bin", 0444);
    // Root would read the file whatever its mode bits. Run without privileges, a plain read opens
    // the file but open_existing refuses it, so open_existing asks for write access too.
    EXPECT_TRUE(tvx::test::unprivileged([] {
        std::ifstream readable("readonly.bin", std::ios::binary);
        file_t file;
        return readable.is_open() && !file.open_existing("readonly.bin");
    }));
}

} // namespace
