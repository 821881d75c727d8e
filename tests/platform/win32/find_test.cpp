/*
 * Checks folder searches through FindFirstFileA, FindNextFileA and FindClose, and the list_folder
 * listing, against files made in a temporary folder. Patterns with * and ? match names without
 * regard to case, names come back in the code page, and names outside it are dropped. find_all
 * gathers a search into a map, so expected names are listed in byte order, with "B.JPG" before
 * "a.jpg".
 */
#include "platform/win32/errors.h"
#include "platform/win32/find.h"

#include "find_all.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tvx::win32 {
namespace {

using testing::find_all;
using testing::temp_folder;
using testing::write_bytes;

TEST(FindFiles, PatternsMatchNamesCaseInsensitively) {
    temp_folder folder;
    std::filesystem::create_directories("clips/thumbnail");
    for (const char* name : {"a.jpg", "B.JPG", "c.jpeg", "d.jpg.bak", "e.txt", "ab.jpg", "Ёж.jpg", "a"})
        write_bytes(std::string("clips/thumbnail/") + name, "x");

    // "*.jp" matches nothing because the pattern must reach the end of the name; "a.*" also
    // matches "a" with no extension; "*.*" matches every name, "." and ".." included.
    struct {
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"clips\\thumbnail\\*.jpg", {"B.JPG", "a.jpg", "ab.jpg", "\xA8\xE6.jpg"}},
        {"clips\\thumbnail\\?.jpg", {"B.JPG", "a.jpg"}},
        {"clips\\thumbnail\\a*", {"a", "a.jpg", "ab.jpg"}},
        {"clips/thumbnail/E.TXT", {"e.txt"}},
        {"clips\\thumbnail\\*.jp", {}},
        {"clips\\thumbnail\\\xB8*", {"\xA8\xE6.jpg"}}, // ё matches Ё
        {"clips\\thumbnail\\a.*", {"a", "a.jpg"}},
        {"clips\\thumbnail\\*.*",
         {".", "..", "B.JPG", "a", "a.jpg", "ab.jpg", "c.jpeg", "d.jpg.bak", "e.txt", "\xA8\xE6.jpg"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        // Names come out of the map sorted, not in search order.
        for (const auto& [name, attributes] : find_all(c.pattern))
            names.push_back(name);
        EXPECT_EQ(names, c.names) << c.pattern;
    }
}

TEST(FindFiles, FoldersCarryTheDirectoryAttributeAndFilesTheirSize) {
    temp_folder folder;
    std::filesystem::create_directory("x.jpg");
    write_bytes("y.jpg", "12345");
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA("y.jpg", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // A plain file reports FILE_ATTRIBUTE_NORMAL and its 5 bytes in nFileSizeLow.
    EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(data.nFileSizeLow, 5u);
    FindClose(search);

    auto found = find_all("*");
    // The folder is named x.jpg, so only its attribute, not its name, sets it apart from y.jpg.
    EXPECT_TRUE(found["x.jpg"] & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(found["y.jpg"] & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(found.count(".") && found.count("..")) << "as Windows lists them";
}

// Both listings list the same entries in the same order and tell folders, files and special files apart;
// a link counts as what it leads to.
TEST(FindFiles, BothListingsTellFoldersFilesAndSpecialFilesApart) {
    temp_folder folder;
    std::filesystem::create_directory("folder.avi");
    write_bytes("file.avi", "x");
    ASSERT_EQ(::mkfifo("fifo.avi", 0666), 0);
    std::filesystem::create_symlink("file.avi", "to_file.avi");
    std::filesystem::create_symlink("folder.avi", "to_folder.avi");
    std::filesystem::create_symlink("nowhere", "dangling.avi");
    // For a link that resolves, FindFirstFileA reports the reparse bit while list_folder reports
    // the kind of the target; a dangling link reads as a reparse point in both.
    struct kinds {
        DWORD attributes; // FindFirstFileA's
        DWORD kind;       // list_folder's
    };
    const std::map<std::string, kinds> expected = {
        {"folder.avi", {FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY}},
        {"file.avi", {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL}},
        {"fifo.avi", {FILE_ATTRIBUTE_DEVICE, FILE_ATTRIBUTE_DEVICE}},
        {"to_file.avi", {FILE_ATTRIBUTE_REPARSE_POINT, FILE_ATTRIBUTE_NORMAL}},
        {"to_folder.avi",
         {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY}},
        {"dangling.avi", {FILE_ATTRIBUTE_REPARSE_POINT, FILE_ATTRIBUTE_REPARSE_POINT}},
    };
    std::vector<std::string> search_order;
    WIN32_FIND_DATAA data;
    // The upper-case pattern must still match the lower-case names.
    HANDLE search = FindFirstFileA("*.AVI", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
        search_order.push_back(data.cFileName);
        // expected.at throws for a name not in the table, so any unexpected match fails the test.
        EXPECT_EQ(data.dwFileAttributes, expected.at(data.cFileName).attributes) << data.cFileName;
    } while (FindNextFileA(search, &data));
    FindClose(search);
    EXPECT_EQ(search_order.size(), expected.size());

    std::vector<std::string> listing_order;
    for (const auto& entry : list_folder("*.AVI")) {
        listing_order.push_back(entry.name);
        EXPECT_EQ(entry.kind, expected.at(entry.name).kind) << entry.name;
    }
    // list_folder must return the same entries in the same order as the search.
    EXPECT_EQ(listing_order, search_order);
    // A missing folder and a pattern with no match both give an empty list rather than an error.
    EXPECT_TRUE(list_folder("missing\\*.avi").empty());
    EXPECT_TRUE(list_folder("*.jpg").empty());
}

TEST(FindFiles, NothingFoundAndMissingFolderAreTold) {
    temp_folder folder;
    WIN32_FIND_DATAA data;
    // No match in an existing folder gives ERROR_FILE_NOT_FOUND, while a missing folder gives
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(FindFirstFileA("*.jpg", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileA("missing\\*.jpg", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

// A name that cannot be written in the code page is left out rather than failing the whole search.
TEST(FindFiles, NamesOutsideTheCodePageAreLeftOut) {
    temp_folder folder;
    write_bytes("日本.jpg", "x");
    write_bytes("ok.jpg", "x");
    auto found = find_all("*.jpg");
    EXPECT_EQ(found.size(), 1u);
    EXPECT_TRUE(found.count("ok.jpg"));
}

TEST(FindFiles, TheFolderIsReadOnceAtTheFirstCall) {
    temp_folder folder;
    write_bytes("1.jpg", "x");
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA("*.jpg", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // 2.jpg appears after FindFirstFileA, yet FindNextFileA reports no further match, so the
    // folder was read only at the first call.
    write_bytes("2.jpg", "x");
    EXPECT_FALSE(FindNextFileA(search, &data));
    // A pointer to find data is not a search handle, so FindClose refuses it.
    EXPECT_FALSE(FindClose(&data)) << "not a search handle";
    EXPECT_TRUE(FindClose(search));
}

} // namespace
} // namespace tvx::win32
