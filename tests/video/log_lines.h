#pragma once
// Reading the library's log back in tests, and a fresh working directory per test.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kolbrin_test {

namespace fs = std::filesystem;

std::vector<std::string> read_lines(const fs::path& file);
// The message after a log line's "hh:mm.ss |refs:nnnn|" prefix (four digits or more); nullopt when the
// line lacks that prefix.
std::optional<std::string> log_message_of(const std::string& line);
// An empty directory named for the running test, under the build's artifacts folder when there is one.
fs::path fresh_test_directory();

} // namespace kolbrin_test
