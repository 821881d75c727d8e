#pragma once
// A codec object with the library's log in a fresh directory that is also the current directory, and
// the codecs' own settings kept there too (never in the user's configuration).

#include "log_lines.h"
#include "tests/platform/vfw/fake_codec.h"
#include "video/videocompress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kolbrin_test {

using tvx::test::fake_codec;

class CodecTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Log messages written since the last call.
    std::vector<std::string> new_log();
    // The catalogue's names as a fresh enumeration gives them.
    std::vector<std::string> names();
    // The catalogue position of a description; -1 when it is not listed.
    int position_of(const std::string& description);

    VIDEOCOMPRESS* codec = nullptr;
    fs::path dir;

private:
    fs::path previous_dir;
    std::string previous_config;
    bool had_config = false;
    std::size_t read_so_far = 0;
};

} // namespace kolbrin_test
