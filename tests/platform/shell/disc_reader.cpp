/*
 * Lists and extracts the files of a disc image by running xorriso as a child process and reading
 * its standard output through a pipe. Both disc_files and extract_disc build an argument list and
 * hand it to run_xorriso, which succeeds only when xorriso exits with status 0. disc_files then
 * keeps the quoted paths from the output and sorts them.
 */
#include "tests/platform/shell/disc_reader.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace tvx::test {
namespace {

// Runs xorriso with these arguments (no shell), returning its standard output; nothing on failure.
bool run_xorriso(std::vector<std::string> arguments, std::string& out) {
    // The program name becomes argv[0], as execvp expects.
    arguments.insert(arguments.begin(), "xorriso");
    // These pointers point into the strings of the local arguments copy, which stays alive until
    // execvp has used them.
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    // execvp needs a null pointer to end the argument array.
    argv.push_back(nullptr);
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return false;
    pid_t child = ::fork();
    // In the child, standard output goes to the pipe's write end and both original ends are
    // closed, so the parent reads only what xorriso prints; exit status 127 reports a failed exec.
    if (child == 0) {
        ::dup2(pipe_ends[1], 1);
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        std::freopen("/dev/null", "w", stderr);
        ::execvp("xorriso", argv.data());
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    char buffer[4096];
    // The parent has already closed its write end, so read returns 0 once the child exits instead
    // of blocking forever.
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, std::size_t(got));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

std::vector<std::string> disc_files(const std::string& image, bool joliet) {
    std::string out;
    std::vector<std::string> files;
    // "norock" skips Rock Ridge so the Joliet names are read; "unmapped" keeps plain ISO names
    // such as "NAME.EXT;1" unchanged.
    if (!run_xorriso({"-read_fs", joliet ? "norock" : "any", "-ecma119_map", "unmapped", "-indev", image,
                      "-find", "/", "-type", "f"},
                     out))
        return files;
    std::istringstream lines(out);
    // xorriso prints each found path in single quotes; a line such as "'/a b.avi'" yields "/a
    // b.avi", and unquoted lines are dropped.
    for (std::string line; std::getline(lines, line);)
        if (line.size() >= 2 && line.front() == '\'' && line.back() == '\'')
            files.push_back(line.substr(1, line.size() - 2));
    // Sorting makes the result independent of the order xorriso walks the tree.
    std::sort(files.begin(), files.end());
    return files;
}

bool extract_disc(const std::string& image, const std::string& folder) {
    std::string out;
    // "-osirrox on" enables copying out of the image; the captured output is not used.
    return run_xorriso({"-osirrox", "on", "-indev", image, "-extract", "/", folder}, out);
}

} // namespace tvx::test
