// What only the engine's string has; what it shares with the library's is in wide_string_test.cpp.

#include "engine/core/string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Reads exactly length characters, so the result does not depend on a terminator, and a null text
// reads as empty.
std::u16string text_of(const string_t& s) {
    return s.text ? std::u16string(s.text, std::size_t(s.length)) : u"";
}

TEST(String, AnEmptyStringHandsOutASharedEmptyTextWithoutAllocating) {
    string_t s;
    const char* first = s.c_str();
    EXPECT_STREQ(first, "");
    EXPECT_EQ(s.narrow, nullptr);
    EXPECT_EQ(s.text, nullptr);
    // The second call returns the same pointer as the first, so the empty copy is one shared ""
    // and is not made again on each call.
    EXPECT_EQ(s.c_str(), first);
}

TEST(String, EachNarrowCopyReplacesThePreviousOne) {
    string_t s;
    s.assign_narrow("clip");
    const char* first = s.c_str();
    EXPECT_STREQ(first, "clip");
    const char* second = s.c_str();
    EXPECT_STREQ(second, "clip");
    // narrow holds the copy that c_str handed out last; the first pointer is not read after the
    // second call replaced its copy.
    EXPECT_EQ(s.narrow, second);
}

TEST(String, ConcatOfAWideTextLeavesTheStringAlone) {
    string_t folder;
    folder.assign_narrow("C:\\tarvex\\clips\\");
    EXPECT_EQ(text_of(folder.concat_wide(u"\u0416")), u"C:\\tarvex\\clips\\\u0416");
    EXPECT_EQ(text_of(folder), u"C:\\tarvex\\clips\\");
    // concat_wide of null onto an empty string gives an empty result instead of failing.
    EXPECT_EQ(text_of(string_t().concat_wide(nullptr)), u"");
}

} // namespace
