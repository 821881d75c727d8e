/*
 * Tests the regular_file helpers. read_file_start reads at most a given number of bytes from the
 * start of a regular file and fails with errno for anything else. remove_stale_partials deletes
 * leftover partial files whose names carry the pid of an ended process. replace_file writes the
 * new content through a side file ending in ".new", so a failure leaves the old file whole. Each
 * test runs in its own temporary current folder.
 */
#include "platform/win32/regular_file.h"

#include "temp_folder.h"
#include "tests/dead_pid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tvx::win32 {
namespace {

using testing::read_bytes;
using testing::temp_folder;
using testing::write_bytes;

// Each kind of thing a state file's name may turn out to be. A FIFO would hang a blocking open for ever.
void make_kinds() {
    write_bytes("file.bin", "0123456789");
    write_bytes("empty.bin", "");
    std::filesystem::create_directory("folder");
    // read_file_start must refuse the FIFO with EINVAL instead of blocking on it.
    ASSERT_EQ(::mkfifo("fifo", 0666), 0);
}

TEST(RegularFile, ReadingTakesTheStartOfRegularFilesOnlyAndNeverWaits) {
    temp_folder folder;
    make_kinds();
    struct {
        const char* name;
        std::size_t size;
        long result;
        int error;
        const char* bytes;
    } cases[] = {
        {"file.bin", 4, 4, 0, "0123"},  {"file.bin", 16, 10, 0, "0123456789"},
        {"empty.bin", 16, 0, 0, ""},    {"missing.bin", 16, -1, ENOENT, ""},
        {"folder", 16, -1, EISDIR, ""}, {"fifo", 16, -1, EINVAL, ""},
    };
    for (const auto& c : cases) {
        char buffer[16] = {};
        errno = 0;
        // buffer starts zeroed and is compared only up to result bytes, so a failing call counts
        // as zero bytes read.
        EXPECT_EQ(read_file_start(c.name, buffer, c.size), c.result) << c.name;
        if (c.result < 0) {
            EXPECT_EQ(errno, c.error) << c.name;
        }
        EXPECT_EQ(std::string(buffer, std::size_t(std::max(c.result, 0L))), c.bytes) << c.name;
    }
}

TEST(RegularFile, StalePartialsOfEndedProcessesGoAndEveryOtherFileStays) {
    temp_folder folder;
    const std::string dead = std::to_string(tvx::test::dead_pid());
    const std::string alive = std::to_string(::getpid());
    // A pid of -1 would make the dead names meaningless, so the test stops here.
    ASSERT_NE(dead, "-1");
    // The name is the base, the current pid, a dash and the given part: for pid 1234 and part "3"
    // this gives "img.iso.part1234-3".
    EXPECT_EQ(partial_name("img.iso.part", "3", ""), "img.iso.part" + alive + "-3");
    const char* const gone[] = {"img.iso.part{dead}-0", "img.iso.part{dead}-12"};
    const char* const kept[] = {
        "img.iso.part{alive}-0", // still being written
        "img.iso.part{dead}",    // not a name this makes
        "img.iso.part-0",         "img.iso.partx{dead}-0", "img.iso",
        "other.iso.part{dead}-0", "img.iso.part1x-0",
    };
    // Replaces {dead} and {alive} with the two pids, so the same patterns name both the files made
    // and the ones checked.
    auto named = [&](std::string name) {
        for (auto [key, value] : {std::pair<std::string, std::string>{"{dead}", dead}, {"{alive}", alive}})
            if (auto at = name.find(key); at != std::string::npos) name.replace(at, key.size(), value);
        return name;
    };
    for (const char* n : gone)
        write_bytes(named(n), "x");
    for (const char* n : kept)
        write_bytes(named(n), "x");
    // A folder matching the stale pattern checks that removal looks at the entry's kind, not only
    // its name.
    std::filesystem::create_directory(named("img.iso.part{dead}-9"));

    remove_stale_partials(".", "img.iso.part", "");
    for (const char* n : gone)
        EXPECT_FALSE(std::filesystem::exists(named(n))) << n;
    for (const char* n : kept)
        EXPECT_TRUE(std::filesystem::exists(named(n))) << n;
    EXPECT_TRUE(std::filesystem::is_directory(named("img.iso.part{dead}-9"))) << "only files go";
}

TEST(RegularFile, ReplacingPutsTheWholeNewContentInPlaceAndLeavesNoSideFile) {
    temp_folder folder;
    // Both flush settings must give the same result; flushing is left on at the end for later
    // tests.
    for (bool flush : {true, false}) {
        set_disk_flush(flush);
        // The old content is longer than the new, so a leftover tail would show in the read below.
        write_bytes("state.bin", "a longer old content");
        ASSERT_TRUE(replace_file("state.bin", "new", 3)) << flush;
        EXPECT_EQ(read_bytes("state.bin"), "new") << flush;
        EXPECT_FALSE(std::filesystem::exists("state.bin.new")) << flush;
        // A target that does not exist yet is created, even with zero bytes.
        ASSERT_TRUE(replace_file("fresh.bin", "", 0)) << flush;
        EXPECT_EQ(std::filesystem::file_size("fresh.bin"), 0u) << flush;
        std::filesystem::remove("fresh.bin");
    }
    set_disk_flush(true);
}

TEST(RegularFile, AFailedReplaceKeepsWhatWasThere) {
    temp_folder folder;
    make_kinds();
    // A folder in the target's place cannot be replaced by a file.
    errno = 0;
    EXPECT_FALSE(replace_file("folder", "x", 1));
    EXPECT_NE(errno, 0);
    EXPECT_TRUE(std::filesystem::is_directory("folder"));
    EXPECT_FALSE(std::filesystem::exists("folder.new"));

    // A side file that cannot be written keeps the old file whole.
    std::filesystem::create_directory("file.bin.new");
    EXPECT_FALSE(replace_file("file.bin", "x", 1));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(read_bytes("file.bin"), "0123456789");

    // A missing parent folder fails with ENOENT.
    EXPECT_FALSE(replace_file("no-such-folder/state.bin", "x", 1));
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
} // namespace tvx::win32
