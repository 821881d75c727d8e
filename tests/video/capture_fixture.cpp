/*
 * Gives each capture test a fresh directory as the current directory, a configuration folder
 * through XDG_CONFIG_HOME, the library log in that directory and a new CVIDEO. TearDown undoes
 * these steps in reverse order. The log helpers read the file incrementally: new_log advances
 * read_so_far and appends to all_messages, which log_has_in_order and the tests search from the
 * start of the test.
 */
#include "capture_fixture.h"

#include <cstdlib>

namespace kolbrin_test {

void CaptureTest::SetUp() {
    dir = fresh_test_directory();
    previous_dir = fs::current_path();
    fs::current_path(dir);
    // The device settings' registry and the codecs' settings stay in the test's directory.
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) previous_config = config;
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ASSERT_TRUE(kolbrin::reopen_log((dir / "Kolbrin.log").c_str()));
    tvx::dshow::list_system_devices(false, false);
    video = CVIDEO::create();
}

void CaptureTest::TearDown() {
    // The object is released before the devices are checked, so filters it held no longer count as
    // live.
    CVIDEO::release(video);
    video = nullptr;
    for (auto& device : devices) {
        EXPECT_EQ(device->live_filters(), 0) << "a capture filter outlived its object";
        tvx::dshow::remove_test_signal_device(device);
    }
    devices.clear();
    tvx::dshow::list_system_devices(true, true);
    if (previous_config)
        setenv("XDG_CONFIG_HOME", previous_config->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    fs::current_path(previous_dir);
}

std::shared_ptr<tvx::dshow::TestSignalDevice> CaptureTest::add_device(const tvx::dshow::TestSignalConfig& c) {
    devices.push_back(tvx::dshow::add_test_signal_device(c));
    return devices.back();
}

// Rereads the whole file and returns only lines past read_so_far. log_message_of strips the
// prefix, and a line it cannot parse is kept whole.
std::vector<std::string> CaptureTest::new_log() {
    auto lines = read_lines(dir / "Kolbrin.log");
    std::vector<std::string> fresh;
    for (std::size_t i = read_so_far; i < lines.size(); ++i) {
        fresh.push_back(log_message_of(lines[i]).value_or(lines[i]));
        all_messages.push_back(fresh.back());
    }
    read_so_far = lines.size();
    return fresh;
}

// A subsequence match. With the log A, B, C, the list {A, C} passes. The list {C, A} fails and
// names "A", the first message not found in order.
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
    // Drains older lines first, so the second new_log returns only the listing. Names are taken
    // between the first and second row of 36 dashes.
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
