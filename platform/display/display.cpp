/*
 * Implements ChangeDisplaySettingsA over RandR. A request goes either to an installed sink or to
 * change, which picks the output mode that matches the asked size and rate and applies it. The
 * first change away from the starting mode saves that configuration and spawns a guard process fed
 * through a pipe. Going back to the starting mode restores it and releases the guard. Every entry
 * point holds display_lock.
 */
#include "platform/display/display.h"

#include "platform/display/randr_screen.h"
#include "platform/win32/report.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace randr = tvx::display::randr;

std::mutex display_lock;

tvx::display::display_mode_sink& installed_sink() {
    // Never freed, so calls made during static destruction still find the sink.
    static auto* sink = new tvx::display::display_mode_sink;
    return *sink;
}

std::string& guard_path_override() {
    static auto* path = new std::string;
    return *path;
}

// Search order: the override path, then tarvex-display-guard beside the running executable, then
// the build-time path.
std::string guard_program() {
    if (!guard_path_override().empty()) return guard_path_override();
    std::error_code ec;
    const auto beside =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "tarvex-display-guard";
    if (!ec && std::filesystem::exists(beside, ec)) return beside.string();
    return TARVEX_DISPLAY_GUARD_BUILT;
}

// The original mode and the helper that restores it should the program end without doing so.
struct session {
    randr::connection x;
    std::optional<randr::screen_config> original;
    int guard_pipe = -1; // write end; the guard restores when it reads end-of-file
    pid_t guard_pid = -1;

    void start_guard() {
        int fds[2];
        // Without a pipe no guard is started and guard_pipe stays -1, so release_guard later does
        // nothing.
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        std::vector<std::string> words = {guard_program()};
        // The guard receives the original configuration as command-line words produced by
        // randr::encode.
        for (std::string& w : randr::encode(*original))
            words.push_back(std::move(w));
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // dup2 gives the child a standard input without close-on-exec. Both pipe descriptors were
        // opened with O_CLOEXEC and close in the child, so the parent holds the only write end and
        // its exit gives the guard end-of-file.
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // Its own session, so that a Ctrl+C or a hang-up that ends the program does not end the guard.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        pid_t pid = -1;
        const int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        // The parent keeps only the write end.
        close(fds[0]);
        if (failed) {
            tvx::win32::report("display",
                               "no guard (%s): the original mode is restored only on a normal exit", argv[0]);
            close(fds[1]);
            return;
        }
        guard_pipe = fds[1];
        guard_pid = pid;
    }

    // Back at the original mode: the guard has nothing left to do.
    void release_guard() {
        if (guard_pipe < 0) return;
        const char done = 'd';
        (void)!write(guard_pipe, &done, 1);
        close(guard_pipe);
        guard_pipe = -1;
        int status = 0;
        // Waits for the guard to exit so that no child process is left unreaped.
        waitpid(guard_pid, &status, 0);
        guard_pid = -1;
    }
};

session* the_session() {
    static session* s = new session;
    return s;
}

std::optional<randr::mode_info> choose_mode(const std::vector<randr::mode_info>& modes, unsigned w,
                                            unsigned h, std::optional<double> rate,
                                            const std::optional<randr::mode_info>& prefer) {
    // The starting mode is chosen as it is when its size matches and no rate is asked, ahead of
    // other modes of the same size.
    if (prefer && prefer->width == w && prefer->height == h && !rate) return prefer;
    std::optional<randr::mode_info> best;
    for (const randr::mode_info& m : modes) {
        if (m.width != w || m.height != h) continue;
        if (!best) best = m;
        // Among modes of the asked size, the one nearest the asked rate wins, and ties keep the
        // earlier mode. Asking 60 from modes at 59.94 and 75 picks 59.94.
        if (rate && std::fabs(m.rate - *rate) < std::fabs(best->rate - *rate)) best = m;
    }
    return best;
}

LONG change(const DEVMODEA* mode, DWORD flags) {
    session& s = *the_session();
    // A server that has gone took its modes with it.
    if (!s.x || s.x.closed_by_server()) return DISP_CHANGE_FAILED;
    Display* d = s.x.display();
    const auto now = randr::current(d);
    if (!now) return DISP_CHANGE_FAILED;
    // While a change is in effect, the saved starting configuration, not the current one, defines
    // the original mode.
    const randr::screen_config& base = s.original ? *s.original : *now;
    const auto original_mode = randr::mode_by_id(d, base.mode);
    std::optional<randr::mode_info> target;
    // A null mode means going back to the original mode.
    if (!mode) {
        target = original_mode;
    } else {
        const auto current_mode = randr::mode_by_id(d, now->mode);
        if (!current_mode) return DISP_CHANGE_FAILED;
        // Fields not flagged in dmFields keep the current mode's value. Asking only DM_PELSWIDTH
        // 1280 on a 1920x1080 mode looks for 1280x1080.
        const unsigned w = (mode->dmFields & DM_PELSWIDTH) ? mode->dmPelsWidth : current_mode->width;
        const unsigned h = (mode->dmFields & DM_PELSHEIGHT) ? mode->dmPelsHeight : current_mode->height;
        std::optional<double> rate;
        if (mode->dmFields & DM_DISPLAYFREQUENCY) rate = double(mode->dmDisplayFrequency);
        target = choose_mode(randr::output_modes(d, *now), w, h, rate, original_mode);
    }
    if (!target) return DISP_CHANGE_BADMODE;
    // CDS_TEST stops once a mode is found and changes nothing.
    if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
    const bool to_original = original_mode && target->id == original_mode->id;
    // The restore applies only while a starting configuration is saved; afterwards the saved state
    // is cleared and the guard released.
    if (to_original && s.original) {
        if (!randr::restore(d, *s.original)) return DISP_CHANGE_FAILED;
        s.original.reset();
        s.release_guard();
        return DISP_CHANGE_SUCCESSFUL;
    }
    // The screen is already at the target, so nothing is changed.
    if (target->id == now->mode) return DISP_CHANGE_SUCCESSFUL;
    // The starting configuration is saved and the guard started before the first apply, so the
    // guard has the starting mode to restore even if the program ends right after the apply.
    if (!s.original) {
        s.original = *now;
        s.start_guard();
    }
    return randr::apply(d, *now, *target) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
}

} // namespace

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
    std::lock_guard lock(display_lock);
    // With a sink installed, the request goes to the sink alone and change is not called. The
    // DEVMODEA is copied, or a zeroed one is passed with the null flag set.
    if (installed_sink()) {
        tvx::display::display_mode_request request{mode == nullptr, mode ? *mode : DEVMODEA{}, flags};
        return installed_sink()(request);
    }
    return change(mode, flags);
}

namespace tvx::display {

display_mode_sink set_display_mode_sink(display_mode_sink sink) {
    std::lock_guard lock(display_lock);
    // Returns the replaced sink so that a caller can put it back later.
    display_mode_sink previous = std::move(installed_sink());
    installed_sink() = std::move(sink);
    return previous;
}

void set_display_guard_path(const char* path) {
    std::lock_guard lock(display_lock);
    // A null path clears the override, so guard_program goes back to its own search.
    guard_path_override() = path ? path : "";
}

} // namespace tvx::display
