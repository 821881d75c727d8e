// CD burning: the private staging folder, discs written through the real libraries into image files
// and read back by xorriso, and the shell object with its windows and error boxes.

#include "platform/com/com.h"
#include "platform/shell/cdburn.h"
#include "platform/shell/disc_image.h"
#include "platform/shell/shell_folders.h"
#include "platform/win32/codepage.h"
#include "platform/win32/messagebox.h"

#include "tests/dead_pid.h"
#include "tests/platform/shell/disc_reader.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

namespace tvx::shell {
namespace {

namespace fs = std::filesystem;
using tvx::test::disc_files;
using tvx::test::extract_disc;
using tvx::test::temp_folder;
using tvx::win32::cp1251_to_utf8;
using tvx::win32::message_box_request;
using tvx::win32::scoped_message_box_sink;

// The same seed gives the same bytes on every run, and char() keeps the low byte of each 32-bit
// draw.
std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(n, '\0');
    for (auto& b : bytes)
        b = char(generator());
    return bytes;
}

void write_file(const fs::path& path, const std::string& bytes) {
    // Parent folders are created first, so nested paths such as thumbnail/ need no set-up.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary, and yields empty if it cannot be opened.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted because directory_iterator gives no order.
    std::sort(names.begin(), names.end());
    return names;
}

// Sets (or, with nullptr, removes) an environment variable for the life of a scope.
class scoped_env {
public:
    // Only the name pointer is kept, so it must outlive the object; the old value is copied. A
    // nullptr value removes the variable.
    scoped_env(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // Puts back the old value, or removes the variable if it had none before.
    ~scoped_env() { previous_ ? ::setenv(name_, previous_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

std::optional<std::string> staging_folder(BOOL create = TRUE) {
    char path[MAX_PATH];
    // Filling with 'x' lets the failure branch prove that nothing was written into path.
    std::memset(path, 'x', sizeof path);
    if (!SHGetSpecialFolderPathA(nullptr, path, CSIDL_CDBURN_AREA, create)) {
        EXPECT_EQ(path[0], 'x') << "the buffer is left untouched on failure";
        return std::nullopt;
    }
    return std::string(path);
}

TEST(StagingFolder, IsAPrivateFolderUnderTheDataFolder) {
    temp_folder home;
    const std::string data = (home.path() / "data").string();
    const std::string home_path = home.path().string();
    struct {
        const char* xdg_data_home;
        const char* home;
        std::optional<std::string> expected;
    } cases[] = {
        {data.c_str(), home_path.c_str(), data + "/tarvex/burn"},
        {nullptr, home_path.c_str(), home_path + "/.local/share/tarvex/burn"},
        {"relative/data", home_path.c_str(), home_path + "/.local/share/tarvex/burn"},
        {"relative/data", nullptr, std::nullopt},
        {nullptr, nullptr, std::nullopt},
    };
    // An absolute XDG_DATA_HOME is used as is; an unset or relative one falls back to
    // HOME/.local/share, and without HOME no folder is given.
    for (const auto& c : cases) {
        // Destroyed in reverse order, so HOME is restored before XDG_DATA_HOME at the end of each
        // pass.
        scoped_env xdg("XDG_DATA_HOME", c.xdg_data_home);
        scoped_env user_home("HOME", c.home);
        auto found = staging_folder();
        EXPECT_EQ(found, c.expected) << (c.xdg_data_home ? c.xdg_data_home : "-");
        // The folder is only inspected when a path came back.
        if (!found) continue;
        struct stat info {};
        ASSERT_EQ(::stat(found->c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // Only the owner may read, write or enter it.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

TEST(StagingFolder, RefusesAnyOtherFolderAndALinkInItsPlace) {
    temp_folder home;
    scoped_env xdg("XDG_DATA_HOME", home.path().c_str());
    char path[MAX_PATH];
    // A folder id other than CSIDL_CDBURN_AREA is refused even with create set.
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, 0x0005, TRUE));

    fs::create_directories(home.path() / "tarvex");
    fs::create_directory(home.path() / "elsewhere");
    // Puts a directory link where the staging folder would be.
    fs::create_directory_symlink(home.path() / "elsewhere", home.path() / "tarvex" / "burn");
    EXPECT_EQ(staging_folder(TRUE), std::nullopt) << "a link is never taken for the folder";
    // Without create the path is only worked out, so the link goes unnoticed.
    EXPECT_EQ(staging_folder(FALSE), home.path().string() + "/tarvex/burn")
        << "without create nothing is checked";
}

// A staging folder as the console leaves it, with links that must not reach the disc.
struct staged_fixture {
    // Members initialise in declaration order, so root exists before folder is built from it.
    temp_folder root;
    fs::path folder = root.path() / "staging";
    // 700000 and 5000 bytes from seeds 1 and 2, compared byte for byte after read-back.
    std::string clip = random_bytes(700000, 1);
    std::string thumbnail = random_bytes(5000, 2);

    staged_fixture() {
        write_file(folder / "20240105_101112.avi", clip);
        write_file(folder / "thumbnail" / "20240105_101112.jpg", thumbnail);
        write_file(root.path() / "outside" / "secret.txt", "secret");
        // Both links point outside the staging folder; staged_files lists neither, so they must
        // not reach the disc.
        fs::create_symlink(root.path() / "outside" / "secret.txt", folder / "link.txt");
        fs::create_directory_symlink(root.path() / "outside", folder / "linked_folder");
    }
    // Images sit in root beside staging, so names_in(root) reveals any leftover file.
    std::string image(const char* name = "disc.iso") const { return (root.path() / name).string(); }
};

const std::vector<std::string> staged_files = {"/20240105_101112.avi", "/thumbnail/20240105_101112.jpg"};

TEST(DiscImage, HoldsExactlyTheFolderFilesUnderRockRidgeAndJolietNames) {
    staged_fixture staged;
    burn_progress progress;
    auto result = disc::burn_to_image(staged.folder.string(), staged.image(), progress);
    ASSERT_EQ(result.status, disc::outcome::written) << result.reason;
    // The last step reported is the Russian label for checking the written disc, and the fraction
    // ends at exactly 1.0.
    EXPECT_EQ(progress.step(), "Проверка записанного диска");
    EXPECT_DOUBLE_EQ(progress.fraction(), 1.0);

    EXPECT_EQ(disc_files(staged.image()), staged_files);
    // The listing with the flag set gives the same two files as the default listing.
    EXPECT_EQ(disc_files(staged.image(), true), staged_files);
    const fs::path copy = staged.root.path() / "read-back";
    // Extraction and a byte compare prove the contents, not just the names.
    ASSERT_TRUE(extract_disc(staged.image(), copy.string()));
    EXPECT_EQ(read_file(copy / "20240105_101112.avi"), staged.clip);
    EXPECT_EQ(read_file(copy / "thumbnail" / "20240105_101112.jpg"), staged.thumbnail);
    // Exactly these four entries means no temporary image was left beside disc.iso.
    EXPECT_EQ(names_in(staged.root.path()),
              (std::vector<std::string>{"disc.iso", "outside", "read-back", "staging"}))
        << "no temporary image is left";
    // umask can only be read by setting it, so it is set to 0 and put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(staged.image().c_str(), &info), 0);
    // With a umask of 022 that gives 0644, unlike the staging folder's fixed 0700.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "made as any file of the user";
}

TEST(DiscImage, ATemporaryImageLeftByAKilledBurnGoesAtTheNextBurn) {
    staged_fixture staged;
    // The name a burn run by process dead_pid() would leave: the image path, ".part", the pid,
    // then "-0".
    const std::string stale = staged.image() + ".part" + std::to_string(tvx::test::dead_pid()) + "-0";
    write_file(stale, std::string(4096, 'i'));
    burn_progress progress;
    ASSERT_EQ(disc::burn_to_image(staged.folder.string(), staged.image(), progress).status,
              disc::outcome::written);
    // The next burn removes it.
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(names_in(staged.root.path()), (std::vector<std::string>{"disc.iso", "outside", "staging"}));
}

TEST(DiscImage, ReplacesAnExistingFileOnlyWithAWholeCheckedImage) {
    staged_fixture staged;
    // An existing file that every failed or cancelled attempt must leave byte for byte.
    write_file(staged.image(), "the operator's older image");
    struct {
        const char* what;
        std::string folder;
        bool cancel;
        disc::outcome expected;
    } cases[] = {
        {"missing folder", (staged.root.path() / "missing").string(), false, disc::outcome::failed},
        {"cancelled", staged.folder.string(), true, disc::outcome::cancelled},
    };
    for (const auto& c : cases) {
        burn_progress progress;
        // Cancelled before the burn even starts.
        if (c.cancel) progress.cancel();
        auto result = disc::burn_to_image(c.folder, staged.image(), progress);
        EXPECT_EQ(result.status, c.expected) << c.what;
        if (c.expected == disc::outcome::failed) {
            EXPECT_FALSE(result.reason.empty()) << c.what;
        }
        EXPECT_EQ(read_file(staged.image()), "the operator's older image") << c.what;
        EXPECT_EQ(names_in(staged.root.path()), (std::vector<std::string>{"disc.iso", "outside", "staging"}))
            << c.what;
    }
    // Only a full burn then replaces it.
    burn_progress progress;
    auto last = disc::burn_to_image(staged.folder.string(), staged.image(), progress);
    ASSERT_EQ(last.status, disc::outcome::written) << last.reason;
    EXPECT_EQ(disc_files(staged.image()), staged_files);
}

TEST(DiscImage, ACancelWhileBurningLeavesNoImageAndTheNextBurnWorks) {
    staged_fixture staged;
    // 48 MiB (50331648 bytes) make the burn last long enough for the cancel to land while it is
    // writing.
    write_file(staged.folder / "large.avi", random_bytes(48 << 20, 3));
    burn_progress progress;
    std::thread operator_at_window([&progress] {
        // Waits until progress moves off 0 or the burn is over, so the thread cannot spin forever,
        // and then cancels.
        while (!progress.finished() && progress.fraction() == 0.0)
            std::this_thread::yield();
        progress.cancel();
    });
    auto result = disc::burn_to_image(staged.folder.string(), staged.image(), progress);
    // Joined before the checks, so the cancel has surely been made.
    operator_at_window.join();
    EXPECT_EQ(result.status, disc::outcome::cancelled) << result.reason;
    EXPECT_FALSE(fs::exists(staged.image()));
    // Neither the image nor any temporary file remains.
    EXPECT_EQ(names_in(staged.root.path()), (std::vector<std::string>{"outside", "staging"}));

    fs::remove(staged.folder / "large.avi");
    burn_progress again;
    auto next = disc::burn_to_image(staged.folder.string(), staged.image(), again);
    ASSERT_EQ(next.status, disc::outcome::written) << next.reason;
    EXPECT_EQ(disc_files(staged.image()), staged_files);
}

TEST(DiscImage, ADriveWithoutABlankMediumIsNotWritten) {
    staged_fixture staged;
    burn_progress first;
    ASSERT_EQ(disc::burn_to_image(staged.folder.string(), staged.image(), first).status,
              disc::outcome::written);
    const std::string before = read_file(staged.image());

    // stdio: addresses name a file as the drive: first the image already written, which is not
    // blank, then a path in a missing folder.
    for (const std::string& address :
         {"stdio:" + staged.image(), "stdio:" + staged.image("no/such/folder.iso")}) {
        burn_progress progress;
        auto result = disc::burn_to_drive(staged.folder.string(), address, progress);
        EXPECT_EQ(result.status, disc::outcome::failed) << address;
        EXPECT_FALSE(result.reason.empty()) << address;
    }
    // The written image must come through unchanged.
    EXPECT_EQ(read_file(staged.image()), before) << "a written disc is not written over";
}

// The shell object as the console uses it, with recorded windows and error boxes.
class ShellBurn : public ::testing::Test {
protected:
    void SetUp() override {
        // The probe finds no writers, so Burn has to use an image file; the saved probe is
        // restored in TearDown.
        previous_probe = disc::set_writer_probe([] { return std::vector<std::string>(); });
        previous_windows = set_burn_windows({
            [this](HWND owner) {
                ++image_questions;
                EXPECT_EQ(owner, this->owner);
                return chosen_image;
            },
            [this](HWND owner, burn_progress& progress) {
                ++progress_windows;
                EXPECT_EQ(owner, this->owner);
                progress.wait();
            },
        });
    }
    void TearDown() override {
        disc::set_writer_probe(previous_probe);
        set_burn_windows(previous_windows);
    }

    // Each call makes a fresh object through CoCreateInstance.
    com::Ptr<ICDBurn> burner() {
        com::Ptr<ICDBurn> object;
        EXPECT_EQ(CoCreateInstance(CLSID_CDBurn, nullptr, CLSCTX_ALL, IID_ICDBurn,
                                   reinterpret_cast<void**>(object.put())),
                  S_OK);
        return object;
    }

    // Copies the staging fixture into the staging folder under the temporary data folder.
    fs::path stage() {
        auto path = staging_folder();
        EXPECT_TRUE(path);
        // copy_symlinks copies the links as links, so the burn itself has to leave them out.
        fs::copy(staged.folder, *path, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        return *path;
    }

    staged_fixture staged;
    // Declared after staged because it uses staged.root, so the staging folder lands under that
    // temporary folder.
    scoped_env xdg{"XDG_DATA_HOME", staged.root.path().c_str()};
    // Only ever compared with the owner the windows and boxes receive.
    HWND owner = reinterpret_cast<HWND>(0x1234);
    std::optional<std::string> chosen_image;
    int image_questions = 0;
    int progress_windows = 0;
    std::vector<message_box_request> boxes;
    // Records each message box and answers IDOK without showing anything.
    scoped_message_box_sink sink{[this](const message_box_request& request) {
        boxes.push_back(request);
        return IDOK;
    }};
    disc::writer_probe previous_probe;
    burn_windows previous_windows;
};

TEST_F(ShellBurn, WithoutAnOpticalDriveBurnsIntoTheImageFileTheOperatorChose) {
    BOOL has_drive = FALSE;
    ASSERT_EQ(burner()->HasRecordableDrive(&has_drive), S_OK);
    // Reported true even though the probe finds no writer, since the image file serves instead.
    EXPECT_TRUE(has_drive);

    fs::path staging = stage();
    chosen_image = staged.image("chosen.iso");
    EXPECT_EQ(burner()->Burn(owner), S_OK);
    EXPECT_EQ(image_questions, 1);
    EXPECT_EQ(progress_windows, 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(disc_files(*chosen_image), staged_files);
    EXPECT_EQ(read_file(staging / "20240105_101112.avi"), staged.clip)
        << "the staging folder is left as it was";
}

TEST_F(ShellBurn, DecliningTheImageFileBurnsNothingAndSaysNothing) {
    stage();
    // chosen_image left empty declines the file, which gives E_ABORT with no progress window and
    // no box.
    EXPECT_EQ(burner()->Burn(owner), E_ABORT);
    EXPECT_EQ(image_questions, 1);
    EXPECT_EQ(progress_windows, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ShellBurn, AFailureIsAnErrorBoxOverTheOwnerThatSaysWhy) {
    stage();
    disc::set_writer_probe(
        [this] { return std::vector<std::string>{"stdio:" + staged.image("no/such/drive")}; });
    EXPECT_EQ(burner()->Burn(owner), E_FAIL);
    EXPECT_EQ(image_questions, 0) << "a drive is used when there is one";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, owner);
    // Caption and text are in code page 1251; once converted, the caption means CD burning and the
    // text starts with disc not written, followed by the reason.
    EXPECT_EQ(cp1251_to_utf8(boxes[0].caption), "Запись CD");
    EXPECT_TRUE(cp1251_to_utf8(boxes[0].text).starts_with("Диск не записан: "))
        << cp1251_to_utf8(boxes[0].text);
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);

    boxes.clear();
    // Without XDG_DATA_HOME and HOME there is no staging folder, and that too is reported in one
    // box.
    scoped_env no_data("XDG_DATA_HOME", nullptr);
    scoped_env no_home("HOME", nullptr);
    EXPECT_EQ(burner()->Burn(owner), E_FAIL) << "no staging folder";
    EXPECT_EQ(boxes.size(), 1u);
}

} // namespace
} // namespace tvx::shell
