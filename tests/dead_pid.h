#pragma once
// The process id of a process that has ended: for files named after a process that no longer runs;
// and a child that a test lets die, waited for with a deadline.

#include "tests/wait.h"

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tvx::test {

// A child that ends at once, waited for; its id is free until the system hands it out again, which
// takes a whole round of the process ids.
inline pid_t dead_pid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    return child;
}

// Waits, with the patient deadline, for a child to end and fills its status; a child still running
// then is killed and false returned, so that no test waits for ever.
inline bool child_ended(pid_t child, int& status) {
    const bool ended = wait_for([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    return ended;
}

} // namespace tvx::test
