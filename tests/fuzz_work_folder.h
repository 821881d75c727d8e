#pragma once
// For a fuzz target whose code under test works in the current directory: one fresh folder of this
// process, made when the target starts and removed when it ends. Each input visits it only for the
// time of its run, since libFuzzer resolves its own paths (the crash file among them) against the
// directory it was started in. Any failure to make or enter the folder aborts.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tvx::test {

class fuzz_work_folder {
public:
    // The folder is "/tmp/" + name + "-XXXXXX".
    explicit fuzz_work_folder(const std::string& name)
        : path_("/tmp/" + name + "-XXXXXX"), caller_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (caller_ < 0 || !::mkdtemp(path_.data())) std::abort();
    }
    ~fuzz_work_folder() {
        leave();
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        ::close(caller_);
    }
    fuzz_work_folder(const fuzz_work_folder&) = delete;
    fuzz_work_folder& operator=(const fuzz_work_folder&) = delete;

    // Makes the folder the current directory, for one input.
    void enter() {
        if (::chdir(path_.c_str()) != 0) std::abort();
    }
    // Goes back to the directory the target was started in.
    void leave() {
        if (::fchdir(caller_) != 0) std::abort();
    }
    // A failed invariant: back to the starting directory, so that the crash file lands there, and abort.
    void check(bool condition) {
        if (condition) return;
        leave();
        std::abort();
    }

private:
    std::string path_;
    int caller_;
};

} // namespace tvx::test
