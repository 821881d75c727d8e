// How the clip store cuts a found file name into the clip's name and extension.

#include "engine/recording/split_path.h"

#include "engine/core/string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// split_path writes zero bytes into the caller's buffer where it cuts, so each case also gives the
// whole buffer afterwards.
struct split_case {
    std::string text;
    const char* name;
    const char* extension;  // "keep" when the extension output is not reached
    std::string text_after; // the caller's buffer afterwards, zero bytes included
};

// "a\\b.c.jpg" shows every dot after the last separator becomes a zero; "dir.x\\file" shows dots
// before it are left alone and no extension is written.
TEST(SplitPath, NameStopsAtTheFirstDotAndExtensionFollowsTheLast) {
    const split_case cases[] = {
        {"20240517_140309.jpg", "20240517_140309", "jpg", std::string("20240517_140309\0jpg", 19)},
        {"a\\b.c.jpg", "b", "jpg", std::string("a\\b\0c\0jpg", 9)},
        {"dir/clip.jpg", "clip", "jpg", std::string("dir/clip\0jpg", 12)},
        {"noext", "noext", "keep", "noext"},
        {".hidden", "", "hidden", std::string("\0hidden", 7)},
        {"trailing.", "trailing", "", std::string("trailing\0", 9)},
        {"dir.x\\file", "file", "keep", "dir.x\\file"},
        {"folder\\", "", "keep", "folder\\"},
        {"", "", "keep", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string buffer = c.text;
        string_t name;
        string_t extension;
        // Preset to "stale" so an empty expected name proves split_path overwrote it, and the
        // extension to "keep" to spot when it is left untouched.
        name.assign_narrow("stale");
        extension.assign_narrow("keep");
        split_path(buffer.data(), &extension, &name);
        EXPECT_STREQ(name.c_str(), c.name);
        EXPECT_STREQ(extension.c_str(), c.extension);
        // Both strings are built with explicit lengths, so the comparison covers the embedded
        // zeros too.
        EXPECT_EQ(buffer, c.text_after);
    }
}

TEST(SplitPath, EitherOutputMayBeAbsent) {
    std::string buffer = "x.y.jpg";
    string_t name;
    split_path(buffer.data(), nullptr, &name);
    EXPECT_STREQ(name.c_str(), "x");
    string_t extension;
    // Restored because the previous call already cut it with zeros.
    buffer = "x.y.jpg";
    split_path(buffer.data(), &extension, nullptr);
    EXPECT_STREQ(extension.c_str(), "jpg");
    split_path(buffer.data(), nullptr, nullptr);
    // Even with neither output asked for, both dots are still replaced by zeros.
    EXPECT_EQ(buffer, std::string("x\0y\0jpg", 7));
}

} // namespace
