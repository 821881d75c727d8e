// The console's CPU while it shows the live picture and while it records, beside ffplay showing the same
// 640x480 25 fps test picture. Every phase runs a fresh process on one private Xvfb, both pinned to the
// same two cores; the first seconds (start-up, the first clip opening) are left out, then the CPU time the
// process and each of its threads (by name, from /proc/<pid>/task/*/comm) used over --phase_seconds
// (default 20) of wall time is reported as per cent of one core. The main thread is "window"; threads
// without a name of their own carry the program's.
//   Ffplay:       ffplay -f lavfi testsrc=size=640x480:rate=25, no sound.
//   ConsoleLive:  tarvex -admin -runcamera on the test-signal camera, a simulated radar whose vehicles stay
//                 under the limit: the live picture only.
//   ConsoleRecording: the same with the limit below the first vehicle and one Motion JPEG clip longer than
//                 the phase: the window, the recorder and the radar while a clip records.
// Run with --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true for min / median with
// the three interleaved. After the runs a summary compares the medians with the goals: the live picture
// at most 0.7 x ffplay, recording adding at most the recorder thread's own cost plus 2 % of a core.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/config/config.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

int phase_seconds = 20;
constexpr auto settle_time = 5s;
const long ticks_per_second = sysconf(_SC_CLK_TCK);

// Both processes run on the same two cores, so neither gets more of the machine than the other.
void pin_to_two_cores() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    cpu_set_t two;
    CPU_ZERO(&two);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    sched_setaffinity(0, sizeof two, &two);
}

pid_t spawn(const std::vector<std::string>& argv, const fs::path& folder, const std::string& log,
            const std::vector<std::pair<std::string, std::string>>& environment) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    pin_to_two_cores();
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
    }
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, STDIN_FILENO);
    for (const auto& [name, value] : environment)
        setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(100ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// One private X server for the whole run, on the first free display number, pinned like the programs.
class x_server {
public:
    x_server() {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            pin_to_two_cores();
            close(ready[0]);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, STDERR_FILENO);
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                   "tcp", "-noreset", nullptr);
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        pollfd wait_for{ready[0], POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
            if (poll(&wait_for, 1, 1000) <= 0) continue;
            char c;
            if (read(ready[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(ready[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~x_server() { stop(pid_); }
    const std::string& name() const { return name_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

x_server& display() {
    static x_server x;
    return x;
}

// utime + stime in clock ticks, from a /proc stat line (the name in parentheses may hold spaces).
std::optional<long long> cpu_ticks(const fs::path& stat) {
    std::ifstream in(stat);
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) {
            stime = std::stoll(field);
            return utime + stime;
        }
    }
    return std::nullopt;
}

struct sample {
    long long process = 0;
    std::map<pid_t, std::pair<std::string, long long>> threads; // tid: name, ticks
};

sample take_sample(pid_t pid) {
    sample s;
    const fs::path proc = "/proc/" + std::to_string(pid);
    s.process = cpu_ticks(proc / "stat").value_or(0);
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(proc / "task", ec)) {
        const auto ticks = cpu_ticks(task.path() / "stat");
        if (!ticks) continue;
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        const pid_t tid = pid_t(std::stol(task.path().filename().string()));
        if (tid == pid) name = "window";
        s.threads[tid] = {name, *ticks};
    }
    return s;
}

double percent(long long ticks, double seconds) {
    return 100.0 * double(ticks) / double(ticks_per_second) / seconds;
}

// The medians the summary compares, by benchmark and figure.
std::map<std::string, std::map<std::string, std::vector<double>>> results;

// Measures pid over one phase and reports the process's and each thread name's share of one core.
void measure(benchmark::State& state, pid_t pid, const std::string& name) {
    const pid_t x_pid = display().pid();
    const auto x_before = cpu_ticks("/proc/" + std::to_string(x_pid) + "/stat").value_or(0);
    const sample before = take_sample(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(phase_seconds));
    const sample after = take_sample(pid);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto x_after = cpu_ticks("/proc/" + std::to_string(x_pid) + "/stat").value_or(0);
    state.SetIterationTime(seconds);

    auto& mine = results[name];
    const double total = percent(after.process - before.process, seconds);
    state.counters["cpu_pct"] = total;
    mine["cpu_pct"].push_back(total);
    const double x_share = percent(x_after - x_before, seconds);
    state.counters["xvfb_pct"] = x_share;
    mine["xvfb_pct"].push_back(x_share);
    std::map<std::string, long long> by_name;
    for (const auto& [tid, thread] : after.threads) {
        const auto earlier = before.threads.find(tid);
        by_name[thread.first] +=
            thread.second - (earlier == before.threads.end() ? 0 : earlier->second.second);
    }
    for (const auto& [thread, ticks] : by_name) {
        const double share = percent(ticks, seconds);
        state.counters["thread:" + thread] = share;
        mine["thread:" + thread].push_back(share);
    }
}

void fail(benchmark::State& state, const std::string& why) {
    state.SkipWithError(why.c_str());
    for (auto _ : state) {
    }
}

fs::path fresh_folder(const std::string& name) {
    const fs::path folder =
        fs::temp_directory_path() / ("tarvex-console-cpu-" + std::to_string(getpid())) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void BM_Ffplay(benchmark::State& state) {
    if (display().name().empty()) return fail(state, "Xvfb did not start");
    const fs::path folder = fresh_folder("ffplay");
    for (auto _ : state) {
        const pid_t pid = spawn({"ffplay", "-hide_banner", "-loglevel", "error", "-nostats", "-an", "-f",
                                 "lavfi", "-i", "testsrc=size=640x480:rate=25"},
                                folder, (folder / "ffplay.log").string(), {{"DISPLAY", display().name()}});
        std::this_thread::sleep_for(settle_time);
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return fail(state, "ffplay ended; see " + (folder / "ffplay.log").string());
        measure(state, pid, "Ffplay");
        stop(pid);
    }
    state.SetLabel("ffplay -f lavfi testsrc 640x480 25 fps, whole process");
}

constexpr std::uint32_t fourcc(const char (&code)[5]) {
    return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
           std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

// The settings the console starts with: limit, automatic clip length and the Motion JPEG codec.
void write_settings(const fs::path& folder, int limit, int clip_seconds) {
    tvx::config::config_image image{};
    image.speed_limit = limit;
    image.clip_length = clip_seconds;
    image.sensitivity = -33;
    image.codec_type = fourcc("vidc");
    image.codec_handler = fourcc("MJPG");
    image.radar_type = 1;
    std::ofstream(folder / tvx::config::config_file_name, std::ios::binary)
        .write(reinterpret_cast<const char*>(&image), sizeof image);
}

bool recording(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder / "clips", ec))
        if (entry.path().extension() == ".avi" && entry.file_size(ec) > 0) return true;
    return false;
}

void run_console(benchmark::State& state, bool record) {
    if (display().name().empty()) return fail(state, "Xvfb did not start");
    const std::string name = record ? "ConsoleRecording" : "ConsoleLive";
    const fs::path folder = fresh_folder(name);
    for (auto _ : state) {
        fs::remove_all(folder / "clips");
        // The simulated vehicles pass at 45 km/h and faster.
        write_settings(folder, record ? 40 : 200, phase_seconds + 120);
        const pid_t pid =
            spawn({TARVEX_PROGRAM, "-admin", "-runcamera"}, folder, (folder / "tarvex.log").string(),
                  {{"DISPLAY", display().name()},
                   {"TARVEX_SIMULATED_DEVICES", "sorvan"},
                   {"QT_QPA_PLATFORM", "xcb"}});
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (record && !recording(folder) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(100ms);
        if (record && !recording(folder)) {
            stop(pid);
            return fail(state, "no clip started; see " + (folder / "tarvex.log").string());
        }
        std::this_thread::sleep_for(settle_time);
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return fail(state, "the console ended; see " + (folder / "tarvex.log").string());
        measure(state, pid, name);
        stop(pid);
    }
    state.SetLabel(record ? "tarvex -admin -runcamera, 640x480 test signal, one MJPEG clip recording"
                          : "tarvex -admin -runcamera, 640x480 test signal, live picture only");
}

void BM_ConsoleLive(benchmark::State& state) {
    run_console(state, false);
}
void BM_ConsoleRecording(benchmark::State& state) {
    run_console(state, true);
}

BENCHMARK(BM_Ffplay)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ConsoleLive)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ConsoleRecording)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double median_of(const std::string& bench, const std::string& figure) {
    const auto b = results.find(bench);
    if (b == results.end()) return 0;
    const auto f = b->second.find(figure);
    return f == b->second.end() ? 0 : median(f->second);
}

void summary() {
    if (!results.count("ConsoleLive")) return;
    const double live = median_of("ConsoleLive", "cpu_pct");
    std::printf("\nMedians, %% of one core over %d s:\n", phase_seconds);
    if (results.count("Ffplay")) {
        const double ffplay = median_of("Ffplay", "cpu_pct");
        std::printf("  live picture %.1f, ffplay %.1f: %.2f x ffplay (goal <= 0.70)\n", live, ffplay,
                    ffplay > 0 ? live / ffplay : 0.0);
    }
    if (results.count("ConsoleRecording")) {
        const double recording = median_of("ConsoleRecording", "cpu_pct");
        const double recorder = median_of("ConsoleRecording", "thread:recorder");
        std::printf("  recording %.1f: adds %.1f; the recorder thread %.1f, goal <= %.1f\n", recording,
                    recording - live, recorder, recorder + 2.0);
        std::printf("  window thread: %.1f live, %.1f recording\n", median_of("ConsoleLive", "thread:window"),
                    median_of("ConsoleRecording", "thread:window"));
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--phase_seconds=", 0) == 0)
            phase_seconds = std::max(1, std::atoi(arg.c_str() + std::strlen("--phase_seconds=")));
        else
            rest.push_back(argv[i]);
    }
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    summary();
    fs::remove_all(fs::temp_directory_path() / ("tarvex-console-cpu-" + std::to_string(getpid())));
    return 0;
}
