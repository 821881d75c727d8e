// Burning marked clips: a clip store in a fresh folder, a staging folder with old content and links,
// discs written by the real libraries into image files and read back by xorriso, and the operator's
// answers recorded.

#include "console/cd_burning.h"
#include "console/clip_files.h"
#include "platform/com/com.h"
#include "platform/shell/burn_interaction.h"
#include "platform/shell/cdburn.h"
#include "platform/shell/disc_image.h"
#include "platform/vcl/menus.h"
#include "platform/win32/codepage.h"
#include "platform/win32/messagebox.h"

#include "tests/engine/recording/clip_files.h"
#include "tests/platform/shell/disc_reader.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tvx::test::disc_files;
using tvx::test::extract_disc;

// A file that cannot be opened reads as an empty string, because the unopened stream yields no
// characters.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Missing parent folders are created first, so tests can write into clip, photo or staging
// subfolders that do not exist yet.
void write_file(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Entries are relative to folder and sorted, so comparisons do not depend on directory order; the
// default iterator does not descend through directory links, so each link shows as one entry.
std::vector<std::string> tree_of(const fs::path& folder) {
    std::vector<std::string> entries;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        entries.push_back(fs::relative(it->path(), folder).string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// One message box as shown, with text and caption turned from CP1251 to UTF-8 and the type flags
// kept so questions can be told from notices.
struct box {
    std::string text;
    std::string caption;
    UINT type;
};

// A clip store of three clips (newest first: C, B, A) with photos, in a fresh current folder, and the
// program's data folder beside it; burns go to an image file, the operator's answers are scripted.
class CdBurning : public ::testing::Test {
protected:
    // Points the data folder into the test folder, writes each clip's video, thumbnail record and
    // photo, then scans; the writer probe is set to find none and the burn window returns image,
    // so burns are written to that file.
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
        for (const auto& [name, time] : clips) {
            write_file(fs::path("clips") / (name + ".avi"), "video of " + name);
            tvx::test::write_bytes(tvx::test::thumbnail_path(name + ".jpg"),
                                   tvx::test::thumbnail_of(tvx::test::record_at(time)));
            write_file(fs::path("clips") / "hires-photo" / (name + ".jpg"), "photo of " + name);
        }
        list.scan();
        // Every test below counts on all three clips being listed.
        ASSERT_EQ(list.count(), 3u);
        previous_probe = tvx::shell::disc::set_writer_probe([] { return std::vector<std::string>(); });
        previous_windows = tvx::shell::set_burn_windows({[this](HWND) { return image; }, {}});
    }
    // Puts back the probe and burn windows saved in SetUp, so hooks set by one test do not reach
    // the next.
    void TearDown() override {
        tvx::shell::disc::set_writer_probe(previous_probe);
        tvx::shell::set_burn_windows(previous_windows);
        ::unsetenv("XDG_DATA_HOME");
    }

    // Marks each listed clip of that name; a name not in the list marks nothing.
    void mark(const std::string& name) {
        for (auto& clip : list.clips)
            if (clip.name.c_str() == name) clip.cd_mark = 1;
    }
    // Each clip the burn chooses to delete is recorded in deleted before its files go, and the
    // callback returns what delete_clip_files reports.
    bool burn() {
        return burn_marked_clips(list, owner, [this](const clipname_t& clip) {
            deleted.push_back(string_t(clip.name).c_str());
            return delete_clip_files(list, clip);
        });
    }
    // Only Yes/No boxes count as questions, and OK notices are left out.
    std::vector<std::string> questions() const {
        std::vector<std::string> asked;
        for (const auto& b : boxes)
            if ((b.type & MB_TYPEMASK) == MB_YESNO) asked.push_back(b.text);
        return asked;
    }
    // A clip counts as present only while both its video and its thumbnail record exist; the photo
    // is not checked.
    bool clip_on_disk(const std::string& name) const {
        return fs::exists(fs::path("clips") / (name + ".avi")) &&
               fs::exists(tvx::test::thumbnail_path(name + ".jpg"));
    }

    // Declared first, so the current folder exists before image is built from its path and is
    // destroyed after the other members.
    tvx::test::temp_current_folder folder;
    const std::vector<std::pair<std::string, std::uint64_t>> clips = {
        {"20240105_100000", 1000}, {"20240105_110000", 2000}, {"20240105_120000", 3000}};
    cliplist_t list;
    // A made-up handle that the sink compares with each box's owner, so every box must be parented
    // to the burn's owner window.
    HWND owner = reinterpret_cast<HWND>(0x4711);
    // Holds the file the burn window returns; resetting it stands for an operator who chooses no
    // file.
    std::optional<std::string> image = (folder.path() / "disc.iso").string();
    // No by default, so a burn keeps its clips unless the test sets IDYES.
    int answer = IDNO;
    std::vector<box> boxes;
    std::vector<std::string> deleted;
    // Records each box and answers Yes/No boxes with answer and all others with OK; as a member it
    // stays in place for the whole test.
    tvx::win32::scoped_message_box_sink sink{[this](const tvx::win32::message_box_request& r) {
        EXPECT_EQ(r.owner, owner);
        boxes.push_back({tvx::win32::cp1251_to_utf8(r.text), tvx::win32::cp1251_to_utf8(r.caption), r.type});
        return (r.type & MB_TYPEMASK) == MB_YESNO ? answer : IDOK;
    }};
    tvx::shell::disc::writer_probe previous_probe;
    tvx::shell::burn_windows previous_windows;
};

// The expected sorted listing: the two videos at the root and their thumbnails under /thumbnail,
// with nothing from the staging folder's old content.
const std::vector<std::string> two_clips_on_disc = {"/20240105_100000.avi", "/20240105_120000.avi",
                                                    "/thumbnail/20240105_100000.jpg",
                                                    "/thumbnail/20240105_120000.jpg"};

TEST_F(CdBurning, TheDiscHoldsExactlyTheMarkedClipsWhateverTheStagingFolderHeldAndLinksPointTo) {
    const fs::path staging = cd_staging_path();
    ASSERT_FALSE(staging.empty());
    write_file(folder.path() / "outside" / "keep.txt", "keep");
    write_file(folder.path() / "outside" / "inner" / "deep.txt", "deep");
    write_file(staging / "old.avi", "old");
    write_file(staging / "old folder" / "older.avi", "older");
    // These links point outside staging, so a cleanup that followed them would empty outside,
    // which the tree check below would catch.
    fs::create_symlink(folder.path() / "outside" / "keep.txt", staging / "link.avi");
    fs::create_directory_symlink(folder.path() / "outside", staging / "linked folder");
    fs::create_directory_symlink(folder.path() / "outside", staging / "old folder" / "nested link");

    mark("20240105_100000");
    mark("20240105_120000");
    EXPECT_FALSE(burn()) << "answered No";

    // The plain name tree and the Joliet name tree must list the same files.
    EXPECT_EQ(disc_files(*image), two_clips_on_disc);
    EXPECT_EQ(disc_files(*image, true), two_clips_on_disc) << "Joliet names, for Windows";
    const fs::path copy = folder.path() / "read-back";
    ASSERT_TRUE(extract_disc(*image, copy.string()));
    EXPECT_EQ(read_file(copy / "20240105_120000.avi"), "video of 20240105_120000");
    EXPECT_EQ(read_file(copy / "thumbnail" / "20240105_100000.jpg"),
              read_file(tvx::test::thumbnail_path("20240105_100000.jpg")));

    // Everything under outside survives, so the staging cleanup removed the links without
    // following them.
    EXPECT_EQ(tree_of(folder.path() / "outside"),
              (std::vector<std::string>{"inner", "inner/deep.txt", "keep.txt"}));
    EXPECT_EQ(read_file(folder.path() / "outside" / "keep.txt"), "keep");
    // Exactly one question was asked, with a warning icon and Yes/No buttons; it was answered No,
    // so nothing was deleted and all three clips remain.
    EXPECT_EQ(questions(), std::vector<std::string>{"Удалить записанные видеоклипы?"});
    EXPECT_EQ(boxes.back().caption, "Внимание");
    EXPECT_EQ(boxes.back().type, MB_ICONWARNING | MB_YESNO);
    EXPECT_TRUE(deleted.empty());
    for (const auto& [name, time] : clips)
        EXPECT_TRUE(clip_on_disk(name)) << name;
    // This burn ran to its end, so staging is empty, unlike the cancelled and failed burns further
    // down where the copies stay.
    EXPECT_EQ(tree_of(staging), std::vector<std::string>{}) << "the checked burn empties the staging folder";
}

// Yes deletes the one marked clip's video and thumbnail through the callback, keeps its photo, and
// leaves the unmarked clips alone.
TEST_F(CdBurning, YesDeletesTheBurnedClipsButTheirPhotos) {
    mark("20240105_110000");
    answer = IDYES;
    EXPECT_TRUE(burn());
    EXPECT_EQ(deleted, std::vector<std::string>{"20240105_110000"});
    EXPECT_FALSE(fs::exists("clips/20240105_110000.avi"));
    EXPECT_FALSE(fs::exists(tvx::test::thumbnail_path("20240105_110000.jpg")));
    EXPECT_TRUE(fs::exists("clips/hires-photo/20240105_110000.jpg"));
    EXPECT_TRUE(clip_on_disk("20240105_100000"));
    EXPECT_TRUE(clip_on_disk("20240105_120000"));
}

TEST_F(CdBurning, AClipThatCannotBeCopiedIsNeitherBurnedNorDeleted) {
    mark("20240105_100000");
    mark("20240105_110000");
    mark("20240105_120000");
    fs::remove("clips/20240105_110000.avi");                      // gone since the list was built
    fs::remove(tvx::test::thumbnail_path("20240105_100000.jpg")); // its record with it
    answer = IDYES;
    EXPECT_TRUE(burn());

    EXPECT_EQ(disc_files(*image),
              (std::vector<std::string>{"/20240105_120000.avi", "/thumbnail/20240105_120000.jpg"}));
    // Only the clip that was actually burned is offered for deletion.
    EXPECT_EQ(deleted, std::vector<std::string>{"20240105_120000"});
    EXPECT_TRUE(fs::exists("clips/20240105_100000.avi")) << "its video is kept";
    EXPECT_TRUE(fs::exists(tvx::test::thumbnail_path("20240105_110000.jpg"))) << "its record is kept";
    ASSERT_GE(boxes.size(), 2u);
    // The first box is the notice naming both skipped clips.
    EXPECT_NE(boxes[0].text.find("20240105_100000"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("20240105_110000"), std::string::npos) << boxes[0].text;
}

// The burn checks the disc against the staging folder; what it may delete is checked against the
// clips themselves. The staging copies are changed after staging, right before the burn writes them.
TEST_F(CdBurning, AClipWhoseStagedCopyChangedBeforeTheBurnIsNeverDeleted) {
    const fs::path staging = cd_staging_path();
    const std::string changed = "20240105_110000", intact = "20240105_120000";
    // Each row lists the staged files to overwrite between staging and writing, and the clips that
    // may still be deleted afterwards.
    struct {
        const char* what;
        std::vector<fs::path> changes; // staged files replaced before the burn
        std::vector<std::string> deleted;
    } rows[] = {
        {"one video replaced", {staging / (changed + ".avi")}, {intact}},
        {"one thumbnail replaced", {staging / "thumbnail" / (changed + ".jpg")}, {intact}},
        {"both videos replaced", {staging / (changed + ".avi"), staging / (intact + ".avi")}, {}},
    };
    // Each row rescans and marks again, because the previous row's deletes changed the list.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        list.clear();
        list.scan();
        mark(changed);
        mark(intact);
        // Replaces the fixture's burn window, so the staged files are overwritten at the moment
        // the image file is chosen.
        tvx::shell::set_burn_windows({[&](HWND) {
                                          for (const fs::path& file : row.changes)
                                              write_file(file, "not the clip");
                                          return image;
                                      },
                                      {}});
        boxes.clear();
        deleted.clear();
        answer = IDYES;
        // In these rows the burn reports true exactly when it deleted some clip.
        EXPECT_EQ(burn(), !row.deleted.empty());

        const fs::path copy = folder.path() / "read-back";
        fs::remove_all(copy);
        ASSERT_TRUE(extract_disc(*image, copy.string()));
        // The replaced bytes reach the disc, so the changed clip's originals must stay on disk.
        for (const fs::path& file : row.changes)
            EXPECT_EQ(read_file(copy / fs::relative(file, staging)), "not the clip") << "what was burned";
        EXPECT_EQ(deleted, row.deleted);
        EXPECT_TRUE(clip_on_disk(changed));
        EXPECT_EQ(read_file(fs::path("clips") / (changed + ".avi")), "video of " + changed);
        ASSERT_FALSE(boxes.empty());
        // The first box is an OK warning that names the changed clip as one that will not be
        // deleted.
        EXPECT_EQ(boxes[0].type, MB_ICONWARNING | MB_OK);
        EXPECT_NE(boxes[0].text.find("удалены не будут"), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(changed), std::string::npos) << boxes[0].text;
        // The question comes only when some clip is left to delete; with both videos replaced,
        // none is asked.
        EXPECT_EQ(questions().size(), row.deleted.empty() ? 0u : 1u) << "asked only about clips on the disc";
        for (const auto& name : row.deleted)
            EXPECT_FALSE(clip_on_disk(name)) << name;
        // The clips deleted above come back for the next row.
        for (const auto& [name, time] : clips) {
            write_file(fs::path("clips") / (name + ".avi"), "video of " + name);
            tvx::test::write_bytes(tvx::test::thumbnail_path(name + ".jpg"),
                                   tvx::test::thumbnail_of(tvx::test::record_at(time)));
        }
    }
}

TEST_F(CdBurning, AFailedOrDeclinedBurnAsksNothingAndDeletesNothing) {
    const fs::path staging = cd_staging_path();
    const std::vector<std::string> staged = {"20240105_120000.avi", "thumbnail",
                                             "thumbnail/20240105_120000.jpg"};
    mark("20240105_120000");
    answer = IDYES;
    image.reset(); // the operator chooses no image file
    EXPECT_FALSE(burn());
    // A cancelled choice shows no box and keeps the staged copies.
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(tree_of(staging), staged) << "the staged copies stay after a cancelled burn";

    // The probe names a writer inside a folder that does not exist, so the burn fails and shows
    // only its own error box.
    tvx::shell::disc::set_writer_probe(
        [this] { return std::vector<std::string>{"stdio:" + (folder.path() / "none" / "x").string()}; });
    EXPECT_FALSE(burn());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Запись CD") << "the burner's own error box";
    EXPECT_EQ(tree_of(staging), staged) << "and after a failed one";
    EXPECT_TRUE(questions().empty());
    EXPECT_TRUE(deleted.empty());
    for (const auto& [name, time] : clips)
        EXPECT_TRUE(clip_on_disk(name)) << name;
}

// With neither XDG_DATA_HOME nor HOME set, no staging path can be found, so the burn must stop
// before it writes anything.
TEST_F(CdBurning, WithoutAStagingFolderNothingIsTouchedAndTheOperatorIsTold) {
    write_file("keep.txt", "keep");
    ::unsetenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const std::string saved_home = home ? home : "";
    ::unsetenv("HOME");
    EXPECT_STREQ(cd_staging_path(), "");
    // Deleting the tree of an empty path must leave the current folder alone, as keep.txt shows
    // below.
    delete_tree(string_t());
    mark("20240105_120000");
    answer = IDYES;
    EXPECT_FALSE(burn());
    // HOME is restored before the assertions, so a failing ASSERT cannot leave it unset.
    if (!saved_home.empty()) ::setenv("HOME", saved_home.c_str(), 1);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Папка для записи CD недоступна: диск не записан.");
    EXPECT_EQ(read_file("keep.txt"), "keep");
    // The image file was never created.
    EXPECT_FALSE(fs::exists(*image));
    EXPECT_TRUE(clip_on_disk("20240105_120000"));
}

TEST_F(CdBurning, TheMenuItemsFollowTheMarks) {
    TMenuItem mark_item(nullptr), burn_item(nullptr);
    // Row 0 holds the newest clip and row 2 the oldest, so the mark item's caption follows the
    // selected row's mark, while burning is enabled by any mark.
    struct {
        std::vector<std::string> marked;
        int row;
        const char* caption;
        bool burn_enabled;
    } cases[] = {
        {{}, 0, "Записать на CD", false},
        {{"20240105_120000"}, 0, "Отменить запись", true},
        {{"20240105_100000"}, 0, "Записать на CD", true},
        {{"20240105_100000"}, 2, "Отменить запись", true},
    };
    for (const auto& c : cases) {
        for (auto& clip : list.clips)
            clip.cd_mark = 0;
        for (const auto& name : c.marked)
            mark(name);
        // Both items start disabled, so prepare_cd_items must set Enabled itself in every case.
        mark_item.SetEnabled(false);
        burn_item.SetEnabled(false);
        prepare_cd_items(list, c.row, &mark_item, &burn_item);
        EXPECT_TRUE(mark_item.Enabled()) << c.row;
        EXPECT_EQ(mark_item.Caption(), c.caption) << c.row;
        EXPECT_EQ(burn_item.Enabled(), c.burn_enabled) << c.row;
    }
}

// A PC without the shell's CD burning service has no recorder: the popup's CD items stay disabled,
// marks or not. (In a child process: the service cannot be put back.)
TEST_F(CdBurning, WithoutACdRecorderTheCdItemsStayDisabled) {
    mark("20240105_120000");
    // The child reports through its exit code, which is 0 only when both items stay disabled, and
    // _Exit ends it without running any cleanup.
    EXPECT_EXIT(
        {
            tvx::com::unregister_class(CLSID_CDBurn);
            TMenuItem mark_item(nullptr);
            TMenuItem burn_item(nullptr);
            mark_item.SetEnabled(false);
            burn_item.SetEnabled(false);
            prepare_cd_items(list, 0, &mark_item, &burn_item);
            std::_Exit(mark_item.Enabled() || burn_item.Enabled() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
