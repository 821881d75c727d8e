// scripts/run as an operator uses it on a machine without a display: in a terminal, with its private X
// server, window manager and VNC server. Ctrl+C while a clip records ends the console as its exit button
// does, and the script leaves nothing of its own behind.

#include "engine/config/config.h"
#include "engine/recording/cliplist.h"
#include "tests/temp_folder.h"
#include "tests/wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uintmax_t frame_bytes = 640 * 480 * 3; // the test signal, uncompressed

// The processes whose environment holds `variable` (NAME=value): what a run started, however far it
// moved them from the test (sessions of their own, children of init).
std::vector<pid_t> processes_with(const std::string& variable) {
    std::vector<pid_t> found;
    const std::string needle = std::string(1, '\0') + variable + '\0';
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        const std::string environment = '\0' + std::string(std::istreambuf_iterator<char>(in), {});
        if (environment.find(needle) != std::string::npos) found.push_back(pid_t(std::stoi(name)));
    }
    return found;
}

// scripts/run started in a terminal of its own (a pseudo-terminal whose foreground group the script
// is), its output read all the while so that it never blocks on a full terminal.
class script_in_terminal {
public:
    script_in_terminal(const fs::path& script, const std::vector<std::pair<std::string, std::string>>& env,
                       const std::string& marker)
        : marker_(marker) {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM"})
                unsetenv(name);
            for (const auto& [name, value] : env)
                setenv(name.c_str(), value.c_str(), 1);
            putenv(const_cast<char*>(marker_.c_str()));
            execl(script.c_str(), script.c_str(), nullptr);
            _exit(127);
        }
        if (pid_ > 0) reader_ = std::thread([this] { read_output(); });
    }
    ~script_in_terminal() {
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (const pid_t left : processes_with(marker_))
            kill(left, SIGKILL);
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (master_ >= 0) close(master_);
    }
    script_in_terminal(const script_in_terminal&) = delete;
    script_in_terminal& operator=(const script_in_terminal&) = delete;

    bool started() const { return pid_ > 0; }

    // What an operator's Ctrl+C does: the terminal's interrupt character, which the terminal turns into
    // SIGINT for its foreground process group.
    bool press_interrupt() {
        termios settings{};
        if (tcgetattr(master_, &settings) != 0) return false;
        const char key = char(settings.c_cc[VINTR]);
        return write(master_, &key, 1) == 1;
    }

    // The script's exit status once it has ended, or nothing when it does not end in time.
    std::optional<int> exit_status(std::chrono::milliseconds within) {
        int status = 0;
        if (!tvx::test::wait_for([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, within, 20ms))
            return std::nullopt;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string output() const {
        std::lock_guard guard(lock_);
        return output_;
    }

private:
    void read_output() {
        while (!stop_) {
            pollfd ready{master_, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(master_, chunk, sizeof chunk);
            if (n <= 0) return; // every process of the terminal has closed it
            std::lock_guard guard(lock_);
            output_.append(chunk, std::size_t(n));
        }
    }

    std::string marker_;
    pid_t pid_ = -1;
    int master_ = -1;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::string output_;
};

// Runs `body` with `folder` as the current directory (the settings and the clip store are named
// relative to it), then goes back.
template <class Body> void inside(const fs::path& folder, Body&& body) {
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    body();
    fs::current_path(previous);
}

// One operator's run: the script started in a fresh folder of its own with the test's program, a limit
// below every simulated vehicle and a long clip.
class operator_run {
public:
    explicit operator_run(int number)
        : marker_("TARVEX_RUN_SCRIPT_TEST=" + std::to_string(getpid()) + "." + std::to_string(number)) {
        fs::create_directories(folder_.path() / "scripts");
        fs::create_directories(run_folder());
        fs::create_directories(private_parent());
        // The script works in the folder above its own: its run/ is the test's.
        fs::copy_file(fs::path(TARVEX_ROOT) / "scripts/run", folder_.path() / "scripts/run");
        inside(run_folder(), [] {
            config_t settings;
            settings.speed_limit = 40;
            settings.clip_length = 60;
            EXPECT_TRUE(settings.save());
        });
        // Under LeakSanitizer: what the system's font and bus libraries keep until the end is not ours.
        std::ofstream(folder_ / "lsan.supp") << "leak:libfontconfig.so\nleak:libdbus-1.so\n";
        script_.emplace(folder_.path() / "scripts/run",
                        std::vector<std::pair<std::string, std::string>>{
                            {"TARVEX_PROGRAM", TARVEX_PROGRAM},
                            {"TARVEX_SIMULATED_DEVICES", "sorvan"},
                            {"TMPDIR", private_parent().string()},
                            {"LSAN_OPTIONS", "suppressions=" + folder_ / "lsan.supp"}},
                        marker_);
    }

    script_in_terminal& script() { return *script_; }
    // The script has its servers running and has started the console.
    bool servers_up() const { return script_->output().find("press Ctrl+C here") != std::string::npos; }
    // The temporary clip has frames behind its headers.
    bool recording() const {
        std::error_code ec;
        return fs::file_size(run_folder() / "clips/~temporary.avi", ec) > 4 * frame_bytes && !ec;
    }

    // After the script's end: the clip under way finished under its own name, nothing waiting for
    // recovery, and nothing of the run left: no server, no console, no private folder.
    void check_the_end(const std::string& output) {
        EXPECT_EQ(output.find("X11 connection broke"), std::string::npos) << output;
        EXPECT_EQ(output.find("XDG_RUNTIME_DIR"), std::string::npos) << output;
        EXPECT_FALSE(fs::exists(run_folder() / "clips/~temporary.avi"));
        inside(run_folder(), [&] {
            cliplist_t store;
            store.scan();
            ASSERT_EQ(store.clips.size(), 1u) << output;
            EXPECT_TRUE(fs::exists("clips/" + std::string(store.clips[0].name.c_str()) + ".avi"));
        });
        EXPECT_EQ(processes_with(marker_), std::vector<pid_t>{}) << output;
        EXPECT_TRUE(fs::is_empty(private_parent())) << output;
    }

private:
    fs::path run_folder() const { return folder_.path() / "run"; }
    fs::path private_parent() const { return folder_.path() / "tmp"; }

    tvx::test::temp_folder folder_;
    std::string marker_;
    std::optional<script_in_terminal> script_;
};

// Ctrl+C once the clip has frames; the script's status is the console's.
void interrupt_while_recording(operator_run& run) {
    ASSERT_TRUE(tvx::test::wait_for([&] { return run.recording(); }, 60s, 20ms)) << "no clip under way:\n"
                                                                                 << run.script().output();
    ASSERT_TRUE(run.script().press_interrupt());
}

void expect_a_clean_end(operator_run& run) {
    const std::optional<int> status = run.script().exit_status(60s);
    ASSERT_TRUE(status) << "the script did not end:\n" << run.script().output();
    const std::string output = run.script().output();
    EXPECT_EQ(*status, 0) << output;
    run.check_the_end(output);
}

// Ctrl+C used to reach the servers as well as the console, which then lost its display in the middle of
// its end now and then: many runs, so that such a race shows; two at a time, the second started once
// the first holds its display number.
TEST(RunScript, CtrlCWhileAClipRecordsEndsTheConsoleWithTheClipSavedAndLeavesNothingBehind) {
    for (int pair = 0; pair < 5 && !testing::Test::HasFatalFailure(); ++pair) {
        SCOPED_TRACE("runs " + std::to_string(2 * pair + 1) + " and " + std::to_string(2 * pair + 2));
        operator_run first(2 * pair + 1);
        ASSERT_TRUE(tvx::test::wait_for([&] { return first.servers_up(); }, 60s, 20ms))
            << first.script().output();
        operator_run second(2 * pair + 2);
        interrupt_while_recording(first);
        interrupt_while_recording(second);
        expect_a_clean_end(first);
        expect_a_clean_end(second);
    }
}

} // namespace
