#include "capture_fixture.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace kolbrin_test {

std::vector<std::string> read_lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string message_of(const std::string& line) {
    const std::string form = "00:00.00 |refs:";
    bool ok = line.size() > form.size();
    for (std::size_t i = 0; ok && i < form.size(); ++i)
        ok = form[i] == '0' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == form[i];
    std::size_t end = form.size();
    while (ok && end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])))
        ++end;
    ok = ok && end - form.size() >= 4 && end < line.size() && line[end] == '|';
    return ok ? line.substr(end + 1) : line;
}

fs::path fresh_test_directory() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const char* artifacts = std::getenv("TARVEX_TEST_ARTIFACTS");
    fs::path base = artifacts ? fs::path(artifacts) : fs::temp_directory_path();
    fs::path dir =
        base / "kolbrin" /
        (std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void CaptureTest::SetUp() {
    dir = fresh_test_directory();
    previous_dir = fs::current_path();
    fs::current_path(dir);
    ASSERT_TRUE(kolbrin::reopen_log((dir / "Kolbrin.log").c_str()));
    tvx::dshow::list_system_devices(false, false);
    video = CVIDEO::create();
}

void CaptureTest::TearDown() {
    CVIDEO::release(video);
    video = nullptr;
    for (auto& device : devices) {
        EXPECT_EQ(device->live_filters(), 0) << "a capture filter outlived its object";
        tvx::dshow::remove_test_signal_device(device);
    }
    devices.clear();
    tvx::dshow::list_system_devices(true, true);
    fs::current_path(previous_dir);
}

std::shared_ptr<tvx::dshow::TestSignalDevice> CaptureTest::add_device(const tvx::dshow::TestSignalConfig& c) {
    devices.push_back(tvx::dshow::add_test_signal_device(c));
    return devices.back();
}

std::vector<std::string> CaptureTest::new_log() {
    auto lines = read_lines(dir / "Kolbrin.log");
    std::vector<std::string> fresh;
    for (std::size_t i = read_so_far; i < lines.size(); ++i) {
        fresh.push_back(message_of(lines[i]));
        all_messages.push_back(fresh.back());
    }
    read_so_far = lines.size();
    return fresh;
}

bool CaptureTest::log_has_in_order(const std::vector<std::string>& wanted) {
    new_log();
    std::size_t next = 0;
    for (const auto& m : all_messages)
        if (next < wanted.size() && m == wanted[next]) ++next;
    if (next < wanted.size()) {
        ADD_FAILURE() << "log lacks, in order, from: \"" << wanted[next] << "\"";
        return false;
    }
    return true;
}

std::vector<std::string> CaptureTest::filters_in_graph() {
    new_log();
    video->CurrentFilterListInGraph();
    auto lines = new_log();
    std::vector<std::string> names;
    bool inside = false;
    for (const auto& line : lines) {
        if (line == std::string(36, '-')) {
            if (inside) break;
            inside = true;
        } else if (inside) {
            names.push_back(line);
        }
    }
    return names;
}

} // namespace kolbrin_test
