/*
 * Reads the library's log back for tests. read_lines splits a file into lines, log_message_of
 * checks a line's time and refs prefix against a template and returns the rest, and
 * fresh_test_directory gives each test an empty directory.
 */
#include "log_lines.h"

#include <gtest/gtest.h>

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

std::optional<std::string> log_message_of(const std::string& line) {
    // Each '0' in the template accepts any digit; every other character must match exactly.
    const std::string form = "00:00.00 |refs:";
    bool ok = line.size() > form.size();
    for (std::size_t i = 0; ok && i < form.size(); ++i)
        ok = form[i] == '0' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == form[i];
    std::size_t end = form.size();
    while (ok && end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])))
        ++end;
    // Example: '07:05.09 |refs:0000|ok' has 15 template characters and four digits, so end is 19,
    // line[19] is '|', and the message is 'ok'.
    ok = ok && end - form.size() >= 4 && end < line.size() && line[end] == '|';
    if (!ok) return std::nullopt;
    return line.substr(end + 1);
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

} // namespace kolbrin_test
