#pragma once
// Checks that root would pass by its privilege alone (a file whose mode forbids writing), run in a
// child process that has given root up, so that they mean the same wherever the tests run (CI runs
// them as root). The folders the check reaches must let any user through.

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace tvx::test {

// The child's exit codes.
inline constexpr int check_held = 0;
inline constexpr int check_failed = 1;
inline constexpr int still_privileged = 2;

// Runs check() in a child as the user "nobody" (when started as root; as the same user otherwise).
// Success when check() returned true there.
inline ::testing::AssertionResult unprivileged(const std::function<bool()>& check) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return ::testing::AssertionFailure() << "fork failed";
    if (child == 0) {
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            const uid_t uid = nobody ? nobody->pw_uid : 65534;
            const gid_t gid = nobody ? nobody->pw_gid : 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::geteuid() == 0)
                ::_exit(still_privileged);
        }
        ::_exit(check() ? check_held : check_failed);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return ::testing::AssertionFailure() << "waitpid failed";
    if (WIFSIGNALED(status))
        return ::testing::AssertionFailure() << "the check ended on signal " << WTERMSIG(status);
    switch (WEXITSTATUS(status)) {
    case check_held:
        return ::testing::AssertionSuccess();
    case still_privileged:
        return ::testing::AssertionFailure() << "the child could not give up root";
    default:
        return ::testing::AssertionFailure() << "the check failed without privileges";
    }
}

} // namespace tvx::test
