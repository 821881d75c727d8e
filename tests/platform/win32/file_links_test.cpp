// Copying files, and symbolic links met by the folder calls: a link is reported as a reparse point
// and removed itself, and a copy replaces a link instead of writing through it.

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/find.h"

#include "find_all.h"
#include "temp_folder.h"
#include "tests/fifo_trap.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>

namespace tvx::win32 {
namespace {

namespace fs = std::filesystem;
using testing::find_all;
using testing::read_bytes;
using testing::temp_folder;
using testing::write_bytes;

// Matches only entries whose names begin with the given name plus ".~", the form checked here for
// a partial file beside a copy target; every other entry is ignored.
bool leftovers_beside(const fs::path& folder, const std::string& name) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(name + ".~")) return true;
    return false;
}

// The source is set 48 hours back so that a copy stamped with the current time would fail the
// last-write-time comparison.
TEST(FileCopy, CopiesBytesAndLastWriteTimeAndRefusesAnExistingTargetOnlyWhenAsked) {
    temp_folder folder;
    write_bytes("clip.avi", std::string(300000, 'v'));
    fs::last_write_time("clip.avi", fs::file_time_type::clock::now() - std::chrono::hours(48));
    write_bytes("copy.avi", "old");

    // With the third argument TRUE, an existing target makes the copy fail with ERROR_FILE_EXISTS
    // and keep its old bytes.
    EXPECT_FALSE(CopyFileA("clip.avi", "copy.avi", TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_EQ(read_bytes("copy.avi"), "old");

    ASSERT_TRUE(CopyFileA("clip.avi", "copy.avi", FALSE));
    EXPECT_EQ(read_bytes("copy.avi"), std::string(300000, 'v'));
    EXPECT_EQ(fs::last_write_time("copy.avi"), fs::last_write_time("clip.avi"));
    // "sub.avi" does not exist yet, so the same TRUE flag does not stop this copy.
    ASSERT_TRUE(CopyFileA("clip.avi", "sub.avi", TRUE));
    EXPECT_FALSE(leftovers_beside(".", "copy.avi"));
    EXPECT_FALSE(leftovers_beside(".", "sub.avi"));
}

// Each case fails for its own reason, yet every one must leave target.avi holding "kept" with no
// ".~" file beside it.
TEST(FileCopy, AFailedCopyLeavesTheTargetAsItWasAndNoPartialFile) {
    temp_folder folder;
    write_bytes("target.avi", "kept");
    fs::create_directory("folder");
    // A link is not read through: a copy for the disc could carry any file the program can read.
    write_bytes("outside.txt", "secret");
    fs::create_symlink(fs::absolute("outside.txt"), "link.avi");
    // Opening a fifo for reading blocks until a writer appears, so the trap lets the last check
    // see whether the copy ever tried.
    tvx::test::fifo_trap fifo("fifo.avi");
    struct {
        const char* source;
        const char* target;
        DWORD error;
    } cases[] = {
        {"missing.avi", "target.avi", ERROR_FILE_NOT_FOUND},
        {"folder", "target.avi", ERROR_ACCESS_DENIED},
        {"link.avi", "target.avi", ERROR_ACCESS_DENIED},
        {"fifo.avi", "target.avi", ERROR_ACCESS_DENIED},
        {"target.avi", "no-such-folder\\target.avi", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(CopyFileA(c.source, c.target, FALSE)) << c.source;
        // The error code tells the cases apart: a missing source, a folder, a link, a fifo, and a
        // target folder that does not exist.
        EXPECT_EQ(GetLastError(), c.error) << c.source;
        EXPECT_EQ(read_bytes("target.avi"), "kept") << c.source;
        EXPECT_FALSE(leftovers_beside(".", "target.avi")) << c.source;
    }
    // waited() false means the fifo source was refused before it was opened for reading.
    EXPECT_FALSE(fifo.waited());
}

// copy.avi is a link to outside.txt, so a copy that opened the target path would write "clip" into
// outside.txt.
TEST(FileCopy, ALinkAtTheTargetIsReplacedNotWrittenThrough) {
    temp_folder folder;
    write_bytes("outside.txt", "precious");
    write_bytes("clip.avi", "clip");
    fs::create_symlink(fs::absolute("outside.txt"), "copy.avi");

    ASSERT_TRUE(CopyFileA("clip.avi", "copy.avi", FALSE));
    // After the copy the target is a plain file with the new bytes, and the linked file keeps
    // "precious".
    EXPECT_FALSE(fs::is_symlink("copy.avi"));
    EXPECT_EQ(read_bytes("copy.avi"), "clip");
    EXPECT_EQ(read_bytes("outside.txt"), "precious");
}

TEST(FolderLinks, AreReparsePointsThatDeleteAsLinksLeavingWhatTheyPointTo) {
    temp_folder folder;
    fs::create_directories("elsewhere/inner");
    write_bytes("elsewhere/inner/keep.txt", "keep");
    write_bytes("file.txt", "file");
    fs::create_directory("staging");
    fs::create_directory_symlink(fs::absolute("elsewhere"), "staging/to_folder");
    fs::create_symlink(fs::absolute("file.txt"), "staging/to_file");
    fs::create_symlink(fs::absolute("gone.txt"), "staging/dangling");
    fs::create_directory("staging/real");

    auto found = find_all("staging\\*.*");
    // A folder link carries both the reparse and directory bits, while file and dangling links
    // carry only the reparse bit, so the reparse bit alone tells a link from the real folder.
    EXPECT_EQ(found["to_folder"], DWORD(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(found["to_file"], DWORD(FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_EQ(found["dangling"], DWORD(FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_EQ(found["real"], DWORD(FILE_ATTRIBUTE_DIRECTORY));

    // RemoveDirectoryA refuses a link to a file with ERROR_DIRECTORY but removes a folder link as
    // the link itself.
    EXPECT_FALSE(RemoveDirectoryA("staging\\to_file"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
    EXPECT_TRUE(RemoveDirectoryA("staging\\to_folder"));
    EXPECT_TRUE(DeleteFileA("staging\\to_file"));
    EXPECT_TRUE(DeleteFileA("staging\\dangling"));
    EXPECT_TRUE(RemoveDirectoryA("staging\\real"));
    EXPECT_TRUE(fs::is_empty("staging"));
    // Removing the links left the linked folder's contents and the linked file as they were.
    EXPECT_EQ(read_bytes("elsewhere/inner/keep.txt"), "keep");
    EXPECT_EQ(read_bytes("file.txt"), "file");

    write_bytes("staging/x", "x");
    // RemoveDirectoryA removes only an empty folder and otherwise reports ERROR_DIR_NOT_EMPTY.
    EXPECT_FALSE(RemoveDirectoryA("staging"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
}

} // namespace
} // namespace tvx::win32
