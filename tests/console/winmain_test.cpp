// The program's entry point as a process of its own (the probe built beside this test): what the
// operator is shown when an exception escapes the windows' creation or the font files are missing,
// and how the program ends.

#include "tests/temp_folder.h"
#include "tests/wait.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct run {
    int status = -1; // the exit status; -1: it did not end in time
    std::vector<std::pair<std::string, std::string>> shown;

    std::vector<std::string> all(const std::string& key) const {
        std::vector<std::string> values;
        for (const auto& [k, v] : shown)
            if (k == key) values.push_back(v);
        return values;
    }
    std::string one(const std::string& key) const {
        const auto values = all(key);
        return values.size() == 1 ? values.front() : "<" + std::to_string(values.size()) + " lines>";
    }
};

// Runs the probe with the switches in the current folder and reads what it was shown.
run run_probe(const std::vector<std::string>& switches) {
    const pid_t pid = fork();
    if (pid == 0) {
        unsetenv("TARVEX_SIMULATED_DEVICES");
        if (FILE* log = std::freopen("probe.log", "w", stderr)) (void)log;
        std::vector<char*> argv{const_cast<char*>(WINMAIN_PROBE)};
        for (const std::string& s : switches)
            argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        execv(WINMAIN_PROBE, argv.data());
        _exit(127);
    }
    run result;
    int status = 0;
    if (tvx::test::wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 120s, 50ms)) {
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    std::ifstream in("shown.txt");
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos)
            result.shown.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
    return result;
}

std::string probe_log() {
    std::ifstream in("probe.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps the run's pictures among the test's artifacts, for a person to look at.
void keep_pictures() {
    const char* dir = std::getenv("TARVEX_TEST_ARTIFACTS");
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().extension() == ".png")
            fs::copy_file(entry.path(), fs::path(dir ? dir : ".") / entry.path().filename(),
                          fs::copy_options::overwrite_existing, ignored);
}

TEST(EntryPoint, AnExceptionThatEscapesTheWindowsIsShownOnceAndTheProgramEndsNormally) {
    struct row {
        const char* what;
        const char* lens;
        std::string text; // of the box
    };
    const row rows[] = {
        {"a window-layer exception", "lens=exception", "Объектив не отвечает."},
        {"a thrown text, no window-layer exception", "lens=text", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        tvx::test::temp_current_folder folder;
        const run result = run_probe({"-admin", r.lens});
        keep_pictures();
        EXPECT_EQ(result.status, 0) << probe_log();
        ASSERT_EQ(result.all("box text").size(), 1u) << "one box, once";
        EXPECT_EQ(result.one("box text"), r.text);
        EXPECT_EQ(result.one("box title"), "console_winmain_probe") << "the program's name";
        EXPECT_EQ(result.one("box icon"), "stop");
        EXPECT_TRUE(result.all("clock face").empty()) << "a main window that failed is never shown";
        EXPECT_EQ(result.one("returned"), "0");
        EXPECT_TRUE(fs::exists("config.dat")) << "the shutdown saves the settings after the box";
    }
}

TEST(EntryPoint, WithoutItsFontFilesTheProgramRunsInSubstituteFacesAndEndsNormally) {
    ASSERT_FALSE(fs::exists(fs::path(WINMAIN_PROBE).parent_path() / "resources"))
        << "the probe is to find no font files beside it";
    tvx::test::temp_current_folder folder;
    const run result = run_probe({"-admin"});
    keep_pictures();
    EXPECT_EQ(result.status, 0) << probe_log();
    EXPECT_TRUE(result.all("box text").empty()) << "a missing font is no message";
    for (const char* display : {"clock face", "limit face"}) {
        SCOPED_TRACE(display);
        const std::string face = result.one(display);
        EXPECT_FALSE(face.empty() || face.front() == '<') << face;
        EXPECT_NE(face, "Niamey");
    }
    EXPECT_EQ(result.one("returned"), "0");
    EXPECT_TRUE(fs::exists("config.dat"));

    // The limit is still drawn, in the substitute face: digits that stand out from the caption's plate
    // left of them.
    const QImage speeds(QStringLiteral("winmain_speeds.png"));
    ASSERT_FALSE(speeds.isNull());
    std::istringstream limit(result.one("limit"));
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(limit >> left >> top >> width >> height);
    const QColor plate = speeds.pixelColor(left - 2, top + height / 2);
    int digits = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            digits += std::abs(qGray(speeds.pixel(x, y)) - qGray(plate.rgb())) > 80;
    EXPECT_GT(digits, 40) << "no digits in the limit display: winmain_speeds.png";
}

} // namespace
