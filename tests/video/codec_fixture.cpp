/*
 * Gives each codec test a codec object whose log file and codec settings (through XDG_CONFIG_HOME)
 * sit in a fresh directory that is also the current directory. SetUp remembers the previous
 * directory and variable, redirects both, reopens the log, creates the codec and calls new_log
 * once to skip the lines written so far. TearDown reverses this after rebuilding the codec list.
 * new_log keeps a count of lines already returned, so each call yields only lines appended since
 * the previous call.
 */
#include "codec_fixture.h"

#include "video/log.h"

#include <cstdlib>

namespace kolbrin_test {

void CodecTest::SetUp() {
    dir = fresh_test_directory();
    previous_dir = fs::current_path();
    fs::current_path(dir);
    // A null result means the variable was unset, so TearDown unsets it instead of restoring an
    // empty value.
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) {
        had_config = true;
        previous_config = config;
    }
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ASSERT_TRUE(kolbrin::reopen_log((dir / "Kolbrin.log").c_str()));
    codec = VIDEOCOMPRESS::create();
    new_log();
}

void CodecTest::TearDown() {
    VIDEOCOMPRESS::release(codec);
    // The catalogue outlives the test: drop the codecs the test installed.
    VIDEOCOMPRESS* rebuild = VIDEOCOMPRESS::create();
    rebuild->UpdateCodecList();
    rebuild->release();
    if (had_config)
        setenv("XDG_CONFIG_HOME", previous_config.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    fs::current_path(previous_dir);
}

std::vector<std::string> CodecTest::new_log() {
    auto lines = read_lines(dir / "Kolbrin.log");
    std::vector<std::string> fresh;
    for (std::size_t i = read_so_far; i < lines.size(); ++i)
        fresh.push_back(log_message_of(lines[i]).value_or(lines[i]));
    read_so_far = lines.size();
    return fresh;
}

std::vector<std::string> CodecTest::names() {
    std::vector<std::string> all;
    for (char* name = codec->GetFirstCodecName(); name; name = codec->GetNextCodecName())
        all.emplace_back(name);
    return all;
}

int CodecTest::position_of(const std::string& description) {
    auto all = names();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == description) return int(i);
    return -1;
}

} // namespace kolbrin_test
