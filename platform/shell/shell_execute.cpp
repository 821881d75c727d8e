/*
 * Provides ShellExecuteA for the "open" verb by handing the file to xdg-open as a detached child
 * process, or to a replaceable starter. The call returns once the program has started. A reaper
 * thread then waits for it to end and, on a nonzero status, shows a warning box whose reason comes
 * from that status. Results are numeric codes cast to HINSTANCE.
 */
#include "platform/shell/shell_execute.h"

#include "platform/win32/codepage.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/paths.h"
#include "platform/win32/threads.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace tvx::shell {
namespace {

constexpr std::uintptr_t started = 42;
constexpr int signal_status_base = 128;

const char* const caption = "Внимание";
const char* const reason_missing = "файла нет";
const char* const reason_no_program = "нет программы для файлов этого типа";
const char* const reason_program_failed = "программа для него завершилась с ошибкой";

// The argv pointers point into the caller's strings, which outlive posix_spawnp. A failed spawn
// returns false, and ended is never called in that case.
bool spawn_detached(const std::vector<std::string>& argv, program_ended ended) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    // Reaped when it ends, so that no finished opener lingers, and its end told.
    std::thread([child, ended = std::move(ended)] {
        tvx::win32::name_this_thread("reaper");
        int status = 0;
        if (::waitpid(child, &status, 0) != child) return;
        // A normal exit reports its exit code. A child killed by signal 9 reports 128 + 9 = 137.
        ended(WIFEXITED(status) ? WEXITSTATUS(status) : signal_status_base + WTERMSIG(status));
    }).detach();
    return true;
}

struct starter_slot {
    std::mutex guard;
    program_starter starter;
};

starter_slot& slot() {
    // Allocated and never freed, so the slot stays valid for detached reaper threads during static
    // destruction.
    static auto* instance = new starter_slot;
    return *instance;
}

HINSTANCE result(std::uintptr_t code) {
    return reinterpret_cast<HINSTANCE>(code);
}

// The file-system name's last part, for the operator.
std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Any status other than the two known opener codes reads as a program failure.
const char* reason_of(int status) {
    switch (status) {
    case opener_file_missing:
        return reason_missing;
    case opener_no_program:
        return reason_no_program;
    default:
        return reason_program_failed;
    }
}

} // namespace

void tell_not_opened(HWND owner, const std::string& native_path, const std::string& reason) {
    const std::string text = "Файл «" + file_name_of(native_path) + "» не открыт: " + reason + ".";
    MessageBoxA(owner, tvx::win32::utf8_to_cp1251(text).c_str(), tvx::win32::utf8_to_cp1251(caption).c_str(),
                MB_OK | MB_ICONWARNING);
}

// Returns the previous starter so the caller can put it back.
program_starter set_program_starter(program_starter starter) {
    std::lock_guard lock(slot().guard);
    std::swap(slot().starter, starter);
    return starter;
}

} // namespace tvx::shell

HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR, int) {
    using namespace tvx::shell;
    // A null verb counts as "open". Any other verb, and any non-empty parameters, are refused.
    if ((verb && std::strcmp(verb, "open") != 0) || (parameters && *parameters))
        return result(SE_ERR_ACCESSDENIED);
    if (!file || !*file) return result(SE_ERR_FNF);
    std::string path = tvx::win32::native_path(file);
    struct stat info {};
    // A missing file is reported to the operator before anything is spawned.
    if (::stat(path.c_str(), &info) != 0) {
        tell_not_opened(owner, path, reason_missing);
        return result(SE_ERR_FNF);
    }
    // A name that begins with "-" would read as an option.
    if (path.front() == '-') path = "./" + path;
    program_starter starter;
    {
        std::lock_guard lock(slot().guard);
        starter = slot().starter;
    }
    const std::vector<std::string> argv = {"xdg-open", path};
    // Owner and path are captured by value because the callback runs on the reaper thread after
    // this call has returned.
    program_ended ended = [owner, path](int status) {
        if (status != 0) tell_not_opened(owner, path, reason_of(status));
    };
    if (starter ? starter(argv, std::move(ended)) : spawn_detached(argv, std::move(ended)))
        return result(started);
    tell_not_opened(owner, path, reason_no_program);
    return result(SE_ERR_NOASSOC);
}
