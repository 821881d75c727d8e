// The clip store scan: which thumbnails make a listed clip, and in which order.

#include "engine/recording/cliplist.h"

#include "platform/win32/find.h"
#include "tests/engine/recording/clip_files.h"
#include "tests/report_capture.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using tvx::test::bytes;
using tvx::test::put_clip;
using tvx::test::record_at;

std::vector<std::string> listed(cliplist_t& list) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.count(); ++i)
        names.emplace_back(list.at(i).name.c_str());
    return names;
}

class ClipStore : public ::testing::Test {
protected:
    tvx::test::temp_current_folder dir;
};

TEST_F(ClipStore, ListsEveryValidClipNewestFirstWhateverTheOrderOnDisk) {
    const std::uint64_t times[] = {300, 100, 500, 200, 400};
    for (auto t : times)
        put_clip("clip" + std::to_string(t), record_at(t, static_cast<LONG>(t)));
    cliplist_t list;
    list.scan();
    EXPECT_EQ(listed(list),
              (std::vector<std::string>{"clip500", "clip400", "clip300", "clip200", "clip100"}));
    for (std::size_t i = 0; i < list.count(); ++i) {
        const cliprecord_t expected = record_at(500 - 100 * i, static_cast<LONG>(500 - 100 * i));
        EXPECT_EQ(std::memcmp(&list.at(i).record, &expected, sizeof expected), 0) << i;
        EXPECT_EQ(list.at(i).cd_mark, 0);
    }
}

TEST_F(ClipStore, TimesCompareAsUnsigned64BitNumbers) {
    put_clip("low", record_at(0x00000001FFFFFFFFull));
    put_clip("high", record_at(0x0000000200000000ull));
    put_clip("top", record_at(0x8000000000000000ull));
    cliplist_t list;
    list.scan();
    EXPECT_EQ(listed(list), (std::vector<std::string>{"top", "high", "low"}));
}

// Every way an entry can fail, side by side with one good clip; the scan changes no file.
TEST_F(ClipStore, ListsOnlyThumbnailsWithAValidTrailerAndAVideo) {
    put_clip("good", record_at(10));

    tvx::test::write_bytes(tvx::test::thumbnail_path("novideo.jpg"), tvx::test::thumbnail_of(record_at(11)));

    bytes bad_crc = tvx::test::thumbnail_of(record_at(12));
    bad_crc.back() ^= 0x80;
    tvx::test::put_video("badcrc");
    tvx::test::write_bytes(tvx::test::thumbnail_path("badcrc.jpg"), bad_crc);

    bytes standard_crc = tvx::test::thumbnail_of(record_at(13));
    for (std::size_t i = standard_crc.size() - 4; i < standard_crc.size(); ++i)
        standard_crc[i] = static_cast<std::uint8_t>(~standard_crc[i]);
    tvx::test::put_video("standardcrc");
    tvx::test::write_bytes(tvx::test::thumbnail_path("standardcrc.jpg"), standard_crc);

    bytes short_file = tvx::test::trailer_of(record_at(14));
    short_file.erase(short_file.begin());
    tvx::test::put_video("short");
    tvx::test::write_bytes(tvx::test::thumbnail_path("short.jpg"), short_file);

    tvx::test::put_video("empty");
    tvx::test::write_bytes(tvx::test::thumbnail_path("empty.jpg"), {});

    tvx::test::put_video("folder");
    std::filesystem::create_directories(tvx::test::thumbnail_path("folder.jpg"));

    tvx::test::put_video("fifo");
    ASSERT_EQ(::mkfifo(tvx::test::thumbnail_path("fifo.jpg").c_str(), 0666), 0);

    // Larger than any the recorder writes, and larger than one read of the scan takes.
    bytes big = tvx::test::thumbnail_of(record_at(8));
    big.insert(big.begin() + 2, 300 * 1024, 0);
    tvx::test::put_video("big");
    tvx::test::write_bytes(tvx::test::thumbnail_path("big.jpg"), big);

    tvx::test::put_video("other");
    tvx::test::write_bytes(tvx::test::thumbnail_path("other.png"), tvx::test::thumbnail_of(record_at(15)));

    // Videos that would not open as files, or under another name.
    const auto thumbnail_only = [](const std::string& name, std::uint64_t time) {
        tvx::test::write_bytes(tvx::test::thumbnail_path(name + ".jpg"),
                               tvx::test::thumbnail_of(record_at(time)));
    };
    thumbnail_only("fifovideo", 16);
    ASSERT_EQ(::mkfifo("clips/fifovideo.avi", 0666), 0);
    thumbnail_only("foldervideo", 17);
    std::filesystem::create_directory("clips/foldervideo.avi");
    thumbnail_only("upper", 18);
    tvx::test::write_bytes("clips/upper.AVI", {});
    thumbnail_only("dangling", 19);
    std::filesystem::create_symlink("nowhere.avi", "clips/dangling.avi");
    // A link to a video is no video: the clip would carry whatever file the link names.
    thumbnail_only("linked", 9);
    tvx::test::put_video("elsewhere");
    std::filesystem::create_symlink("elsewhere.avi", "clips/linked.avi");

    const auto store_files = [] {
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator("clips"))
            files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = store_files();

    cliplist_t list;
    list.scan();
    EXPECT_EQ(listed(list), (std::vector<std::string>{"good", "big"}));
    EXPECT_EQ(store_files(), before);
    EXPECT_EQ(std::filesystem::file_size(tvx::test::thumbnail_path("novideo.jpg")),
              tvx::test::thumbnail_of(record_at(11)).size());
}

TEST_F(ClipStore, AVideoNamedOutsideCodePage1251IsReportedOnceAndTheOthersListed) {
    tvx::test::report_capture reports;
    put_clip("good", record_at(10));
    // A name in UTF-8 with a character that code page 1251 lacks (an "e" with an acute accent).
    const std::string foreign = "caf\xC3\xA9";
    tvx::test::write_bytes(std::filesystem::path("clips") / (foreign + ".avi"), {});
    tvx::test::write_bytes(tvx::test::thumbnail_path(foreign + ".jpg"),
                           tvx::test::thumbnail_of(record_at(11)));
    cliplist_t list;
    for (int scan = 0; scan < 3; ++scan) {
        list.clear();
        list.scan();
        EXPECT_EQ(listed(list), std::vector<std::string>{"good"});
    }
    const auto said = reports.texts_of("cliplist_t");
    ASSERT_EQ(said.size(), 1u) << "once, however often the store is scanned";
    EXPECT_NE(said[0].find(foreign + ".avi"), std::string::npos) << said[0];
}

// Clips that share one start time stay in the order in which the folder search returns them.
TEST_F(ClipStore, EqualTimesKeepTheOrderOfTheFolderSearch) {
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        put_clip(name, record_at(name[0] == 'c' ? 50 : 20));
    std::vector<std::string> search_order;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("clips\\thumbnail\\*.jpg", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
        std::string name = found.cFileName;
        name.resize(name.size() - 4);
        if (name != "c") search_order.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    search_order.insert(search_order.begin(), "c");

    cliplist_t list;
    list.scan();
    EXPECT_EQ(listed(list), search_order);

    // A scan into the full list puts each clip behind every listed clip that is not older.
    list.scan();
    std::vector<std::string> twice = search_order;
    twice.insert(twice.begin() + 1, "c");
    twice.insert(twice.end(), search_order.begin() + 1, search_order.end());
    EXPECT_EQ(listed(list), twice);
}

// A found name with a second dot is looked up under the part before its first dot.
TEST_F(ClipStore, AFileNameWithTwoDotsIsLookedUpUnderItsFirstPart) {
    tvx::test::put_video("x");
    tvx::test::write_bytes(tvx::test::thumbnail_path("x.copy.jpg"), tvx::test::thumbnail_of(record_at(1)));
    {
        cliplist_t list;
        list.scan();
        EXPECT_EQ(list.count(), 0u) << "x.jpg does not exist";
    }
    tvx::test::write_bytes(tvx::test::thumbnail_path("x.jpg"), tvx::test::thumbnail_of(record_at(2)));
    cliplist_t list;
    list.scan();
    ASSERT_EQ(listed(list), (std::vector<std::string>{"x", "x"}));
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(list.at(i).record.time.dwLowDateTime, 2u);
}

TEST_F(ClipStore, ASecondScanAddsEveryClipAgainUntilTheListIsEmptied) {
    put_clip("one", record_at(1));
    put_clip("two", record_at(2));
    cliplist_t list;
    list.scan();
    list.at(0).cd_mark = 1;
    list.scan();
    EXPECT_EQ(listed(list), (std::vector<std::string>{"two", "two", "one", "one"}));
    list.clear();
    list.scan();
    EXPECT_EQ(listed(list), (std::vector<std::string>{"two", "one"}));
    EXPECT_EQ(list.at(0).cd_mark, 0);
}

TEST_F(ClipStore, AMissingOrEmptyStoreGivesAnEmptyList) {
    cliplist_t list;
    list.scan();
    EXPECT_EQ(list.count(), 0u);
    std::filesystem::create_directories(tvx::test::thumbnail_path(""));
    tvx::test::put_video("lonely");
    list.scan();
    EXPECT_EQ(list.count(), 0u);
}

// The base path is taken once; a later change of the current directory does not move the store.
TEST_F(ClipStore, BasePathIsTheCurrentDirectoryAtConstruction) {
    put_clip("here", record_at(1));
    cliplist_t list;
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(std::string(list.path.c_str()), cwd + "\\clips\\");
    std::filesystem::create_directory("elsewhere");
    std::filesystem::current_path("elsewhere");
    list.scan();
    EXPECT_EQ(listed(list), std::vector<std::string>{"here"});
}

// A current directory longer than the usual 1,024-character buffer still gives the full base path.
TEST_F(ClipStore, ALongCurrentDirectoryGivesTheFullBasePath) {
    const std::string part(100, 'd');
    for (int i = 0; i < 12; ++i) {
        std::filesystem::create_directory(part);
        std::filesystem::current_path(part);
    }
    const std::string cwd = std::filesystem::current_path().string();
    ASSERT_GT(cwd.size(), 1024u);
    put_clip("deep", record_at(1));
    cliplist_t list;
    EXPECT_EQ(std::string(list.path.c_str()), cwd + "\\clips\\");
    list.scan();
    EXPECT_EQ(listed(list), std::vector<std::string>{"deep"});
}

} // namespace
