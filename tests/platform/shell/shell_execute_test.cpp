// Opening a file with the desktop's program: the file reaches xdg-open as one argument, whatever it
// holds, and only the "open" verb without parameters is taken.

#include "platform/shell/shell_execute.h"

#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tvx::shell {
namespace {

TEST(ShellOpen, HandsTheFileToXdgOpenAsOneArgument) {
    tvx::test::temp_current_folder folder;
    for (const char* name : {"clip one.avi", "-clip.avi", "a;b $(x) 'q'.avi"})
        std::ofstream(name) << "x";
    std::vector<std::vector<std::string>> started;
    auto previous = set_program_starter([&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return true;
    });
    const std::string cwd = std::filesystem::current_path().string();
    struct {
        const char* verb;
        std::string file;
        const char* parameters;
        std::uintptr_t result; // 0: started
        std::vector<std::string> argv;
    } cases[] = {
        {"open", cwd + "\\clip one.avi", nullptr, 0, {"xdg-open", cwd + "/clip one.avi"}},
        {nullptr, "a;b $(x) 'q'.avi", nullptr, 0, {"xdg-open", "a;b $(x) 'q'.avi"}},
        {"open", "-clip.avi", "", 0, {"xdg-open", "./-clip.avi"}},
        {"open", "missing.avi", nullptr, SE_ERR_FNF, {}},
        {"print", "clip one.avi", nullptr, SE_ERR_ACCESSDENIED, {}},
        {"open", "clip one.avi", "--help", SE_ERR_ACCESSDENIED, {}},
    };
    for (const auto& c : cases) {
        started.clear();
        auto result = reinterpret_cast<std::uintptr_t>(
            ShellExecuteA(nullptr, c.verb, c.file.c_str(), c.parameters, nullptr, SW_SHOWDEFAULT));
        if (c.result == 0) {
            EXPECT_GT(result, 32u) << c.file;
            ASSERT_EQ(started.size(), 1u) << c.file;
            EXPECT_EQ(started[0], c.argv) << c.file;
        } else {
            EXPECT_EQ(result, c.result) << c.file;
            EXPECT_TRUE(started.empty()) << c.file;
        }
    }
    set_program_starter([](const std::vector<std::string>&) { return false; });
    EXPECT_EQ(
        reinterpret_cast<std::uintptr_t>(ShellExecuteA(nullptr, "open", "clip one.avi", nullptr, nullptr, 0)),
        std::uintptr_t(SE_ERR_NOASSOC));
    set_program_starter(previous);
}

} // namespace
} // namespace tvx::shell
