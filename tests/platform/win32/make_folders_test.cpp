/*
 * Tests make_folders, which creates each missing folder along a path with the given mode and
 * reports failure through its result and errno. The first test runs under a umask of 022 and
 * checks that existing folders keep their mode while new ones get the requested mode less the
 * umask. The second checks that a symbolic link to a folder is followed, a regular file anywhere
 * on the path fails with ENOTDIR, and an empty path fails with ENOENT.
 */
#include "platform/win32/make_folders.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace tvx::win32 {
namespace {

namespace fs = std::filesystem;
using testing::temp_folder;
using testing::write_bytes;

// Returns only the permission bits, or 0 when stat fails, so a missing folder never matches an
// expected mode.
mode_t mode_of(const char* path) {
    struct stat entry {};
    return ::stat(path, &entry) == 0 ? entry.st_mode & 0777 : 0;
}

TEST(MakeFolders, MakesEveryMissingFolderWithTheModeAndLeavesThoseThatExist) {
    temp_folder here;
    // A umask of 022 clears group and other write bits: 0777 for c becomes 0755, while 0700 passes
    // unchanged. The old mask is restored before the checks so later tests do not inherit it.
    const mode_t umask_was = ::umask(022);
    ASSERT_EQ(::mkdir("kept", 0750), 0);
    EXPECT_TRUE(make_folders("kept/a/b", 0700));
    EXPECT_TRUE(make_folders(fs::absolute("kept/a/b/c/").string(), 0777)) << "absolute, with a closing /";
    EXPECT_TRUE(make_folders("kept/a/b", 0700)) << "all there already";
    ::umask(umask_was);
    EXPECT_TRUE(fs::is_directory("kept/a/b/c"));
    EXPECT_EQ(mode_of("kept"), 0750u);
    EXPECT_EQ(mode_of("kept/a"), 0700u);
    EXPECT_EQ(mode_of("kept/a/b"), 0700u);
    EXPECT_EQ(mode_of("kept/a/b/c"), 0755u) << "less the umask";
}

TEST(MakeFolders, AFileInTheWayIsAFailureWhereverItStands) {
    temp_folder here;
    write_bytes("file", "x");
    fs::create_directory("folder");
    fs::create_symlink("folder", "link");
    EXPECT_TRUE(make_folders("link/inner", 0700)) << "a link to a folder is a folder";
    EXPECT_TRUE(fs::is_directory("folder/inner"));
    struct failure {
        const char* path;
        int error;
    } const cases[] = {{"file", ENOTDIR}, {"file/inner", ENOTDIR}, {"file/a/b", ENOTDIR}, {"", ENOENT}};
    for (const failure& c : cases) {
        // errno is cleared first so the expected code must come from this call.
        errno = 0;
        EXPECT_FALSE(make_folders(c.path, 0700)) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
    }
    EXPECT_TRUE(fs::is_regular_file("file"));
}

} // namespace
} // namespace tvx::win32
