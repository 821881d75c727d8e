#pragma once
// ffprobe and ffmpeg as independent readers of the files the tests make. The tools run with an
// argument vector, never through a shell, so any path is passed as it is.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace tvx::test {

struct tool_output {
    int exit_status = -1; // -1 when the tool could not be started or did not exit by itself
    std::string text;     // its standard output, and its standard error when asked for
};

// Runs the program (found on PATH) with its arguments and waits for it.
inline tool_output run_tool(const std::vector<std::string>& command, bool with_errors = false) {
    tool_output out;
    if (command.empty()) return out;
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return out;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    if (with_errors)
        ::posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
    else
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (spawned == 0) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
            out.text.append(buffer, std::size_t(n));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        out.exit_status = WEXITSTATUS(status);
    return out;
}

// ffprobe's view of a file's first video stream: the fields of `entries` ("stream=codec_name,width")
// as key -> value, with `options` ("-count_frames") before the file. Whatever ffprobe said besides
// is under "error", empty when it said nothing; a failed run adds " (ffprobe failed)" there.
inline std::map<std::string, std::string> ffprobe_video(const std::string& path, const std::string& entries,
                                                        const std::vector<std::string>& options = {}) {
    std::vector<std::string> command = {"ffprobe",       "-v",   "error", "-select_streams", "v:0",
                                        "-show_entries", entries};
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(), {"-of", "default=noprint_wrappers=1", path});
    const tool_output probe = run_tool(command, true);
    std::map<std::string, std::string> fields{{"error", ""}};
    for (std::size_t start = 0; start < probe.text.size();) {
        std::size_t end = probe.text.find('\n', start);
        if (end == std::string::npos) end = probe.text.size();
        std::string line = probe.text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (const auto eq = line.find('='); eq != std::string::npos)
            fields[line.substr(0, eq)] = line.substr(eq + 1);
        else
            fields["error"] += line;
        start = end + 1;
    }
    if (probe.exit_status != 0) fields["error"] += " (ffprobe failed)";
    return fields;
}

} // namespace tvx::test
