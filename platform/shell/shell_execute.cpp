#include "platform/shell/shell_execute.h"

#include "platform/win32/paths.h"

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

bool spawn_detached(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    // Reaped when it ends, so that no finished opener lingers.
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
    return true;
}

struct starter_slot {
    std::mutex guard;
    program_starter starter;
};

starter_slot& slot() {
    static auto* instance = new starter_slot;
    return *instance;
}

HINSTANCE result(std::uintptr_t code) {
    return reinterpret_cast<HINSTANCE>(code);
}

} // namespace

program_starter set_program_starter(program_starter starter) {
    std::lock_guard lock(slot().guard);
    std::swap(slot().starter, starter);
    return starter;
}

} // namespace tvx::shell

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR, int) {
    using namespace tvx::shell;
    if ((verb && std::strcmp(verb, "open") != 0) || (parameters && *parameters))
        return result(SE_ERR_ACCESSDENIED);
    if (!file || !*file) return result(SE_ERR_FNF);
    std::string path = tvx::win32::native_path(file);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return result(SE_ERR_FNF);
    // A name that begins with "-" would read as an option.
    if (path.front() == '-') path = "./" + path;
    program_starter starter;
    {
        std::lock_guard lock(slot().guard);
        starter = slot().starter;
    }
    const std::vector<std::string> argv = {"xdg-open", path};
    const bool ok = starter ? starter(argv) : spawn_detached(argv);
    return result(ok ? started : SE_ERR_NOASSOC);
}
