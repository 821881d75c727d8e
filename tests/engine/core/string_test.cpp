#include "engine/core/string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::u16string text_of(const string_t& s) {
    return s.text ? std::u16string(s.text, std::size_t(s.length)) : u"";
}

TEST(String, AnEmptyStringHandsOutASharedEmptyTextWithoutAllocating) {
    string_t s;
    const char* first = s.c_str();
    EXPECT_STREQ(first, "");
    EXPECT_EQ(s.narrow, nullptr);
    EXPECT_EQ(s.text, nullptr);
    EXPECT_EQ(s.c_str(), first);
}

TEST(String, EachNarrowCopyReplacesThePreviousOne) {
    string_t s;
    s.assign_narrow("clip");
    const char* first = s.c_str();
    EXPECT_STREQ(first, "clip");
    const char* second = s.c_str();
    EXPECT_STREQ(second, "clip");
    EXPECT_EQ(s.narrow, second);
}

TEST(String, NarrowTextConvertsThroughCodePage1251BothWays) {
    string_t s;
    s.assign_narrow("\xC2\xED\xE8\xEC\xE0\xED\xE8\xE5 1");
    EXPECT_EQ(text_of(s), u"Внимание 1");
    EXPECT_STREQ(s.c_str(), "\xC2\xED\xE8\xEC\xE0\xED\xE8\xE5 1");

    s.assign_narrow(nullptr);
    EXPECT_EQ(s.text, nullptr);
    EXPECT_EQ(s.length, 0);
    s.assign_narrow("x");
    s.assign_narrow("");
    EXPECT_EQ(s.text, nullptr) << "an empty text clears the string";
}

TEST(String, CharactersOutsideTheCodePageBecomeQuestionMarksAndEveryByteIsWritten) {
    string_t s;
    s.append(u"a\u00E9\U0001F600\u0416");
    const char* narrow = s.c_str();
    EXPECT_EQ(std::strlen(narrow), 5u);
    EXPECT_STREQ(narrow, "a???\xC6");
}

TEST(String, SetLengthKeepsTextBelowTheCapacityAndLosesItOnGrowth) {
    string_t s;
    WCHAR* buffer = s.set_length(3);
    EXPECT_EQ(s.capacity, 19);
    std::memcpy(buffer, u"abc", 6);
    EXPECT_EQ(s.set_length(2), buffer);
    EXPECT_EQ(text_of(s), u"ab");
    EXPECT_EQ(s.text[2], 0);

    s.set_length(18);
    EXPECT_EQ(s.text, buffer) << "capacity - 1 still fits";
    s.set_length(2);
    WCHAR* grown = s.set_length(19);
    EXPECT_EQ(s.capacity, 35);
    EXPECT_EQ(grown[19], 0);
    EXPECT_EQ(s.length, 19);

    s.set_length(0);
    EXPECT_EQ(s.length, 0);
    EXPECT_EQ(s.text[0], 0);
    EXPECT_EQ(s.capacity, 35) << "nothing freed at length 0";
}

TEST(String, AppendKeepsTheTextThroughGrowthAndIgnoresEmptyTexts) {
    string_t s;
    s.append(u"clips\\");
    const WCHAR* buffer = s.text;
    std::int32_t capacity = s.capacity;
    s.append(u"");
    s.append(nullptr);
    EXPECT_EQ(s.text, buffer);
    EXPECT_EQ(s.capacity, capacity);

    s.append(u"20261216_235959_and_a_long_tail");
    EXPECT_EQ(text_of(s), u"clips\\20261216_235959_and_a_long_tail");
    s.append(s.text); // its own text, which the growth frees
    EXPECT_EQ(text_of(s), u"clips\\20261216_235959_and_a_long_tailclips\\20261216_235959_and_a_long_tail");
}

TEST(String, AssignCopiesAndSelfAssignmentChangesNothing) {
    string_t a, b;
    a.assign_narrow("thumbnail");
    const WCHAR* buffer = a.text;
    a.assign(a);
    EXPECT_EQ(a.text, buffer);
    EXPECT_EQ(text_of(a), u"thumbnail");
    b.assign(a);
    EXPECT_EQ(text_of(b), u"thumbnail");
    EXPECT_NE(b.text, a.text);
}

TEST(String, ConcatBuildsANewStringAndLeavesItsSourcesAlone) {
    string_t folder, name;
    folder.assign_narrow("C:\\tarvex\\clips\\");
    name.assign_narrow("20261216_120000");
    string_t path = folder.concat(name).concat_narrow(".avi");
    EXPECT_STREQ(path.c_str(), "C:\\tarvex\\clips\\20261216_120000.avi");
    EXPECT_EQ(text_of(folder), u"C:\\tarvex\\clips\\");
    EXPECT_EQ(text_of(name), u"20261216_120000");
    EXPECT_EQ(text_of(folder.concat_wide(u"\u0416")), u"C:\\tarvex\\clips\\\u0416");
    EXPECT_EQ(text_of(string_t().concat_narrow("")), u"");
}

TEST(String, CopiesAreDeepAndMovesLeaveTheSourceEmpty) {
    string_t a;
    a.assign_narrow("place");
    string_t copy(a);
    EXPECT_NE(copy.text, a.text);
    EXPECT_EQ(text_of(copy), u"place");
    string_t moved(std::move(copy));
    EXPECT_EQ(text_of(moved), u"place");
    EXPECT_EQ(copy.text, nullptr);
    copy = moved;
    EXPECT_EQ(text_of(copy), u"place");
}

} // namespace
