#pragma once
// The process id of a process that has ended: for files named after a process that no longer runs.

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

} // namespace tvx::test
