#pragma once
// A capture object on test-signal devices the test registers itself, with the library's log in a
// fresh directory that is also the current directory (the deinterlace state file lands there), and
// the configuration folder (the registry) in "config" there.

#include "log_lines.h"
#include "platform/dshow/registry.h"
#include "platform/dshow/test_signal.h"
#include "video/cvideo.h"
#include "video/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kolbrin_test {

namespace fs = std::filesystem;

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<tvx::dshow::TestSignalDevice> add_device(const tvx::dshow::TestSignalConfig& c);
    // Log lines written since the last call (messages without their prefix).
    std::vector<std::string> new_log();
    // Whether the log so far holds these messages in this order (others may come between).
    bool log_has_in_order(const std::vector<std::string>& wanted);
    // The filter names of the graph as the library lists them.
    std::vector<std::string> filters_in_graph();

    CVIDEO* video = nullptr;
    fs::path dir;
    fs::path previous_dir;
    std::optional<std::string> previous_config;
    std::size_t read_so_far = 0;
    std::vector<std::string> all_messages;
    std::vector<std::shared_ptr<tvx::dshow::TestSignalDevice>> devices;
};

} // namespace kolbrin_test
