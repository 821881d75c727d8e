#include "log_lines.h"
#include "video/cvideo.h"
#include "video/log.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace kolbrin_test;

// Runs the load probe in dir, its standard output going to out (or staying where it is when empty),
// and expects it to end normally: exit status 6 means the library stayed loaded after an unload.
void run_probe(const fs::path& dir, int loads, const fs::path& out = {}, const char* mode = "load") {
    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(3);
        if (!out.empty() && !freopen(out.c_str(), "w", stdout)) _exit(5);
        std::string count = std::to_string(loads);
        execl(KOLBRIN_LOAD_PROBE, KOLBRIN_LOAD_PROBE, count.c_str(), mode, nullptr);
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Runs the load probe in dir and returns its log lines.
std::vector<std::string> probe_log(const fs::path& dir, int loads, const char* mode = "load") {
    run_probe(dir, loads, {}, mode);
    return read_lines(dir / "Kolbrin.log");
}

// Strips the "hh:mm.ss |refs:nnnn|" prefix, checking its form.
std::string message_of(const std::string& line) {
    auto message = log_message_of(line);
    EXPECT_TRUE(message) << line;
    return message.value_or(line);
}

class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fresh_test_directory();
        ASSERT_TRUE(kolbrin::reopen_log((dir / "Kolbrin.log").c_str()));
        kolbrin::set_log_clock([] { return kolbrin::log_time{7, 5, 9}; });
    }
    void TearDown() override { kolbrin::set_log_clock(nullptr); }
    std::vector<std::string> lines() const { return read_lines(dir / "Kolbrin.log"); }
    fs::path dir;
};

TEST(LibraryLoad, FreshLogBeginsWithComStartAndEndsWithItsEnd) {
    auto lines = probe_log(fresh_test_directory(), 1);
    std::vector<std::string> messages;
    for (const auto& line : lines)
        messages.push_back(message_of(line));
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Kolbrin.dll: CoInitialize()",
                            "Kolbrin.dll: DLL_PROCESS_ATTACH",
                            "Kolbrin.dll: DLL_PROCESS_DETACH",
                            "Kolbrin.dll: CoUninitialize()",
                        }));
}

// The load-time lines come before anything else in the process has used the standard streams.
TEST(LibraryLoad, LogThatCannotBeCreatedGoesToStandardOutput) {
    fs::path dir = fresh_test_directory();
    fs::create_directory(dir / "Kolbrin.log");
    run_probe(dir, 1, dir / "stdout.txt");
    std::vector<std::string> messages;
    for (const auto& line : read_lines(dir / "stdout.txt"))
        messages.push_back(message_of(line));
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Kolbrin.dll: CoInitialize()",
                            "Kolbrin.dll: DLL_PROCESS_ATTACH",
                            "Kolbrin.dll: DLL_PROCESS_DETACH",
                            "Kolbrin.dll: CoUninitialize()",
                        }));
}

// Load, unload, load in one process: the library really goes at the unload (the probe checks), and
// the second load empties the log, the probe's line between the two loads included.
TEST(LibraryLoad, EachLoadStartsAnEmptyLog) {
    auto lines = probe_log(fresh_test_directory(), 2);
    std::vector<std::string> messages;
    for (const auto& line : lines)
        messages.push_back(message_of(line));
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Kolbrin.dll: CoInitialize()",
                            "Kolbrin.dll: DLL_PROCESS_ATTACH",
                            "Kolbrin.dll: DLL_PROCESS_DETACH",
                            "Kolbrin.dll: CoUninitialize()",
                        }));
}

// A library whose capture object was used (its per-thread texts made on this thread) unloads too.
TEST(LibraryLoad, UsedLibraryStillUnloads) {
    auto lines = probe_log(fresh_test_directory(), 2, "use");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(message_of(lines.front()), "Kolbrin.dll: CoInitialize()");
    EXPECT_EQ(message_of(lines.back()), "Kolbrin.dll: CoUninitialize()");
    for (const auto& line : lines)
        EXPECT_NE(line, "between loads");
}

TEST_F(LogFile, LineFormatJoinsMessageAndDetail) {
    kolbrin::log_message("message", "detail");
    kolbrin::log_message("message only");
    kolbrin::log_message(nullptr, "\tok");
    kolbrin::log_message(nullptr, nullptr);
    kolbrin::log_raw("raw line");
    kolbrin::log_raw("");
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "07:05.09 |refs:0000|message... detail",
                           "07:05.09 |refs:0000|message only",
                           "07:05.09 |refs:0000|\tok",
                           "07:05.09 |refs:0000|",
                           "raw line",
                           "",
                       }));
}

TEST_F(LogFile, MediaTypeLines) {
    CVIDEO* video = CVIDEO::create();
    tvx::dshow::MediaType yuy2 = tvx::dshow::make_video_type(MEDIASUBTYPE_YUY2, 640, 480);
    video->media_info(&yuy2.get(), "connectgrabber format: ");
    video->media_info(&yuy2.get(), nullptr);
    AM_MEDIA_TYPE bare{};
    bare.subtype = MEDIASUBTYPE_RGB24;
    video->media_info(&bare, "t: ");
    bare.subtype = GUID_NULL;
    video->media_info(&bare, "t: ");
    // A block too short for a video header is not read as one.
    BYTE shortBlock[40] = {};
    bare.subtype = MEDIASUBTYPE_RGB32;
    bare.pbFormat = shortBlock;
    bare.cbFormat = sizeof shortBlock;
    video->media_info(&bare, "t: ");
    video->media_info(nullptr, "t: ");
    CVIDEO::release(video);
    std::vector<std::string> messages;
    for (const auto& line : lines())
        messages.push_back(message_of(line));
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "cvideo class created",
                            "connectgrabber format: 640x480x16:YUY2",
                            "mediainfo: 640x480x16:YUY2",
                            "t: invalid video header:RGB24",
                            "t: invalid video header:UNKNOWN TYPE",
                            "t: invalid video header:RGB32",
                            "objects utilization",
                            "cvideo class destroyed",
                        }));
}

TEST_F(LogFile, GraphTreeWithoutAGraph) {
    CVIDEO* video = CVIDEO::create();
    video->BuildGraph();
    video->release();
    auto all = lines();
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[1], "");
    EXPECT_EQ(all[2], "BuildGraph \xED\xE5\xF3\xE4\xE0\xF7\xE5\xED. \xF2.\xEA. pGraph == NULL");
}

} // namespace

namespace {

TEST(LibraryLog, UnwritableLogFileFallsBackToStandardOutput) {
    EXPECT_FALSE(kolbrin::reopen_log("/nonexistent-folder/Kolbrin.log"));
    testing::internal::CaptureStdout();
    kolbrin::log_message("still logged");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("|still logged\n"), std::string::npos) << out;
}

} // namespace
