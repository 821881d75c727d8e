// Opening a file with the desktop's program: the file reaches xdg-open as one argument, whatever it
// holds, and only the "open" verb without parameters is taken. A file that is not opened, at once or
// when xdg-open ends with a failure, is told in a box over the window given.

#include "platform/shell/shell_execute.h"

#include "platform/win32/codepage.h"
#include "platform/win32/messagebox.h"
#include "tests/temp_folder.h"
#include "tests/wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tvx::shell {
namespace {

namespace fs = std::filesystem;

// The boxes asked for, from any thread.
struct box_log {
    std::mutex guard;
    std::vector<tvx::win32::message_box_request> boxes;
    tvx::win32::scoped_message_box_sink sink{[this](const tvx::win32::message_box_request& r) {
        std::lock_guard lock(guard);
        boxes.push_back(r);
        return IDOK;
    }};
    std::vector<tvx::win32::message_box_request> taken() {
        std::lock_guard lock(guard);
        return std::exchange(boxes, {});
    }
};

HWND const owner = reinterpret_cast<HWND>(0x5150);

std::uintptr_t open_file(const std::string& file, const char* verb = "open",
                         const char* parameters = nullptr) {
    return reinterpret_cast<std::uintptr_t>(
        ShellExecuteA(owner, verb, file.c_str(), parameters, nullptr, SW_SHOWDEFAULT));
}

TEST(ShellOpen, HandsTheFileToXdgOpenAsOneArgument) {
    tvx::test::temp_current_folder folder;
    box_log log;
    for (const char* name : {"clip one.avi", "-clip.avi", "a;b $(x) 'q'.avi"})
        std::ofstream(name) << "x";
    std::vector<std::vector<std::string>> started;
    auto previous = set_program_starter([&](const std::vector<std::string>& argv, program_ended) {
        started.push_back(argv);
        return true;
    });
    const std::string cwd = fs::current_path().string();
    struct {
        const char* verb;
        std::string file;
        const char* parameters;
        std::uintptr_t result; // 0: started
        std::vector<std::string> argv;
        bool told; // a box says the file was not opened
    } cases[] = {
        {"open", cwd + "\\clip one.avi", nullptr, 0, {"xdg-open", cwd + "/clip one.avi"}, false},
        {nullptr, "a;b $(x) 'q'.avi", nullptr, 0, {"xdg-open", "a;b $(x) 'q'.avi"}, false},
        {"open", "-clip.avi", "", 0, {"xdg-open", "./-clip.avi"}, false},
        {"open", "missing.avi", nullptr, SE_ERR_FNF, {}, true},
        {"print", "clip one.avi", nullptr, SE_ERR_ACCESSDENIED, {}, false},
        {"open", "clip one.avi", "--help", SE_ERR_ACCESSDENIED, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        started.clear();
        const std::uintptr_t result = open_file(c.file, c.verb, c.parameters);
        if (c.result == 0) {
            EXPECT_GT(result, 32u);
            ASSERT_EQ(started.size(), 1u);
            EXPECT_EQ(started[0], c.argv);
        } else {
            EXPECT_EQ(result, c.result);
            EXPECT_TRUE(started.empty());
        }
        EXPECT_EQ(log.taken().size(), c.told ? 1u : 0u);
    }
    set_program_starter(previous);
}

// xdg-open ends at once with status 3 when no program takes the file, and with 4 when the program
// it started failed; a program that ends well says nothing.
TEST(ShellOpen, AFileThatIsNotOpenedIsToldInABoxOverTheWindow) {
    tvx::test::temp_current_folder folder;
    box_log log;
    std::ofstream("20240517_140309.avi") << "x";
    struct {
        const char* what;
        bool starts;
        int status; // xdg-open's, when it started
        std::string text;
    } cases[] = {
        {"played and closed", true, 0, ""},
        {"no program for the type", true, opener_no_program,
         "Файл «20240517_140309.avi» не открыт: нет программы для файлов этого типа."},
        {"the program failed", true, 4,
         "Файл «20240517_140309.avi» не открыт: программа для него завершилась с ошибкой."},
        {"ended by a signal", true, 128 + 9,
         "Файл «20240517_140309.avi» не открыт: программа для него завершилась с ошибкой."},
        {"xdg-open cannot be started", false, 0,
         "Файл «20240517_140309.avi» не открыт: нет программы для файлов этого типа."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        program_ended ended;
        auto previous = set_program_starter([&](const std::vector<std::string>&, program_ended e) {
            ended = std::move(e);
            return c.starts;
        });
        const std::uintptr_t result = open_file("20240517_140309.avi");
        set_program_starter(previous);
        EXPECT_EQ(result > 32, c.starts);
        if (c.starts) {
            EXPECT_TRUE(log.taken().empty()) << "nothing is told while the program runs";
            ASSERT_TRUE(ended);
            ended(c.status);
        }
        const auto boxes = log.taken();
        if (c.text.empty()) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].owner, owner);
        EXPECT_EQ(tvx::win32::cp1251_to_utf8(boxes[0].text), c.text);
        EXPECT_EQ(tvx::win32::cp1251_to_utf8(boxes[0].caption), "Внимание");
        EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONWARNING);
    }
}

// The real starter: an xdg-open that finds no program, first in PATH, ends at once with status 3,
// and the box comes from the thread that saw it end.
TEST(ShellOpen, TheEndOfARealOpenerIsSeen) {
    tvx::test::temp_current_folder folder;
    box_log log;
    std::ofstream("clip.avi") << "x";
    fs::create_directory("bin");
    {
        std::ofstream script("bin/xdg-open");
        script << "#!/bin/sh\nexit 3\n";
    }
    fs::permissions("bin/xdg-open", fs::perms::owner_all);
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (fs::absolute("bin").string() + ":" + saved).c_str(), 1);
    const std::uintptr_t result = open_file("clip.avi");
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_GT(result, 32u) << "started";
    std::vector<tvx::win32::message_box_request> boxes;
    ASSERT_TRUE(tvx::test::wait_for([&] {
        auto more = log.taken();
        boxes.insert(boxes.end(), more.begin(), more.end());
        return !boxes.empty();
    })) << "the opener's failure was not told";
    EXPECT_EQ(tvx::win32::cp1251_to_utf8(boxes[0].text),
              "Файл «clip.avi» не открыт: нет программы для файлов этого типа.");
}

} // namespace
} // namespace tvx::shell
