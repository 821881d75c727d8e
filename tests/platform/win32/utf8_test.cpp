/*
 * Checks utf8_to_utf16 against a table of valid and invalid UTF-8, and checks how far next_utf8
 * advances. Every row shows each rejected byte giving one U+FFFD, so a malformed sequence of n
 * bytes gives n replacement characters. The next valid character is then decoded from where it
 * starts.
 */
#include "platform/win32/utf8.h"

#include <gtest/gtest.h>

namespace tvx::win32 {
namespace {

// U+FFFD, the replacement character the rows expect for each rejected byte.
constexpr char16_t bad = 0xFFFD;

// A label for the failure message, the input bytes and the UTF-16 they must decode to.
struct utf8_case {
    const char* name;
    std::string_view bytes;
    std::u16string text;
};

// One row per rule, with the first valid value beside each forbidden range.
const utf8_case utf8_cases[] = {
    {"ASCII", "Cam 1", u"Cam 1"},
    {"two bytes", "\xD0\x9A", u"\u041A"},
    {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
    {"four bytes as a pair", "\xF0\x9F\x93\xB7", u"\U0001F4F7"},
    {"highest value", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"overlong two bytes C0", "\xC0\xAF", {bad, bad}},
    {"overlong two bytes C1", "\xC1\xBF", {bad, bad}},
    {"lowest two-byte form", "\xC2\x80", u"\u0080"},
    {"overlong three bytes", "\xE0\x9F\xBF", {bad, bad, bad}},
    {"lowest three-byte form", "\xE0\xA0\x80", u"\u0800"},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF", {bad, bad, bad, bad}},
    {"lowest four-byte form", "\xF0\x90\x80\x80", u"\U00010000"},
    {"below the surrogates", "\xED\x9F\xBF", u"\uD7FF"},
    {"first surrogate", "\xED\xA0\x80", {bad, bad, bad}},
    {"last surrogate", "\xED\xBF\xBF", {bad, bad, bad}},
    {"above the surrogates", "\xEE\x80\x80", u"\uE000"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", {bad, bad, bad, bad}},
    {"lead F5", "\xF5\x80\x80\x80", {bad, bad, bad, bad}},
    {"lead F7", "\xF7\xBF\xBF\xBF", {bad, bad, bad, bad}},
    {"lead FF", "\xFF", {bad}},
    {"continuation alone", "\x80", {bad}},
    {"cut short at the end", "A\xE2\x82", {u'A', bad, bad}},
    {"cut short by a character",
     "\xF0\x9F\x93"
     "B",
     {bad, bad, bad, u'B'}},
    {"cut short by another lead", "\xD0\xD0\x9A", {bad, u'\u041A'}},
};

TEST(Utf8, DecodesOnlyShortestFormsOfCharacters) {
    // Each row is checked and labelled on its own, so one broken rule does not hide the others.
    for (const utf8_case& c : utf8_cases)
        EXPECT_EQ(utf8_to_utf16(c.bytes), c.text) << c.name;
}

// E2 82 is a three-byte start cut short by A. The first call rejects E2 and moves i to 1, and the
// second rejects 82. The third returns A with i at the end of the text.
TEST(Utf8, AnInvalidByteMovesTheDecoderOnByOne) {
    const std::string_view text = "\xE2\x82"
                                  "A";
    std::size_t i = 0;
    EXPECT_FALSE(next_utf8(text, i));
    EXPECT_EQ(i, 1u);
    EXPECT_FALSE(next_utf8(text, i));
    EXPECT_EQ(next_utf8(text, i), U'A');
    EXPECT_EQ(i, text.size());
}

} // namespace
} // namespace tvx::win32
