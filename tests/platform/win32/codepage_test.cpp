/*
 * Checks the 1251 and 866 code page converters byte by byte against glibc's iconv, then tests
 * round trips through UTF-16 and UTF-8. It also covers the one '?' for each unit with no byte, the
 * strict UTF-8 conversion that refuses instead, lower-case folding, and OemToCharA from 866 to
 * 1251. iconv_byte opens a new converter for every byte, and a test skips when the C library lacks
 * the code page.
 */
#include "platform/win32/codepage.h"
#include "platform/win32/oem.h"

#include <gtest/gtest.h>

#include <iconv.h>

namespace tvx::win32 {
namespace {

// glibc's own converter of a code page, an independent source for every assigned byte.
std::optional<char16_t> iconv_byte(const char* code_page, unsigned char byte) {
    iconv_t cd = iconv_open("UTF-16LE", code_page);
    if (cd == iconv_t(-1)) return std::nullopt;
    char in[1] = {char(byte)};
    unsigned char out[4] = {};
    char* in_ptr = in;
    char* out_ptr = reinterpret_cast<char*>(out);
    size_t in_left = 1, out_left = sizeof out;
    size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    iconv_close(cd);
    // Exactly two bytes written means one UTF-16 unit. A failure, a surrogate pair or no output
    // gives nullopt.
    if (result == size_t(-1) || out_left != 2) return std::nullopt;
    // UTF-16LE puts the low byte first.
    return char16_t(out[0] | out[1] << 8);
}

std::optional<char16_t> iconv_cp1251(unsigned char byte) {
    return iconv_byte("CP1251", byte);
}

TEST(CodePage1251, EveryAssignedByteMatchesTheSystemConverter) {
    // Probing a plain letter tells whether glibc has the converter at all.
    if (!iconv_cp1251('A')) GTEST_SKIP() << "no CP1251 converter in this C library";
    for (int byte = 0; byte < 256; ++byte) {
        // 0x98 is left out of the comparison, and the round-trip test pins it to U+0098 instead.
        if (byte == 0x98) continue;
        auto expected = iconv_cp1251(static_cast<unsigned char>(byte));
        ASSERT_TRUE(expected) << byte;
        EXPECT_EQ(cp1251_to_utf16(static_cast<unsigned char>(byte)), *expected) << "byte " << byte;
    }
}

TEST(CodePage1251, EveryByteSurvivesTheRoundTripThroughUtf16AndUtf8) {
    std::string all;
    for (int byte = 1; byte < 256; ++byte)
        all += char(byte);
    EXPECT_EQ(utf16_to_cp1251(cp1251_to_utf16(all)), all);
    // The exact conversion returns an optional, which here must hold the whole original string.
    EXPECT_EQ(utf8_to_cp1251_exact(cp1251_to_utf8(all)), all);
    // 0x98 maps to U+0098, so it survives the round trip like every other byte.
    EXPECT_EQ(cp1251_to_utf16(0x98), u'\u0098');
}

TEST(CodePage1251, RussianWordHasItsKnownBytes) {
    const std::string bytes = "\xC2\xED\xE8\xEC\xE0\xED\xE8\xE5";
    EXPECT_EQ(cp1251_to_utf16(bytes), u"Внимание");
    EXPECT_EQ(cp1251_to_utf8(bytes), "Внимание");
    EXPECT_EQ(utf8_to_cp1251("Внимание"), bytes);
    EXPECT_EQ(cp1251_to_utf8("\xB9 \xA8\xB8"), "№ Ёё");
}

TEST(CodePage1251, CharactersOutsideTheCodePageBecomeOneQuestionMarkEach) {
    struct {
        std::u16string wide;
        std::string narrow;
    } cases[] = {
        {u"a\u00E9b", "a?b"},       // é is not in the code page
        {u"\U0001F600x", "??x"},    // each surrogate half is one unit
        {u"\u4E2D\u0416", "?\xC6"}, // CJK, then Ж
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf16_to_cp1251(c.wide), c.narrow);

    EXPECT_EQ(utf8_to_cp1251("a\xC3\xA9z"), "a?z");
    // Each malformed byte becomes one '?'.
    EXPECT_EQ(utf8_to_cp1251("a\xFF\xC3z"), "a??z") << "invalid bytes";
    // Where the plain conversion writes '?', the exact conversion returns nullopt instead.
    EXPECT_EQ(utf8_to_cp1251_exact("a\xC3\xA9z"), std::nullopt);
    EXPECT_EQ(utf8_to_cp1251_exact("\xC0\x80"), std::nullopt) << "overlong";
    EXPECT_EQ(utf8_to_cp1251_exact("\xED\xA0\x80"), std::nullopt) << "encoded surrogate";
}

TEST(CodePage1251, LowerCaseFoldsLatinAndCyrillicLetters) {
    EXPECT_EQ(cp1251_lower('J'), 'j');
    EXPECT_EQ(cp1251_lower(0xC0), 0xE0); // А -> а
    EXPECT_EQ(cp1251_lower(0xDF), 0xFF); // Я -> я
    EXPECT_EQ(cp1251_lower(0xA8), 0xB8); // Ё -> ё
    EXPECT_EQ(cp1251_lower('1'), '1');
    EXPECT_EQ(cp1251_lower(0xE0), 0xE0);
    // Each capital folds to the byte whose character is its lower case.
    for (int byte = 0x80; byte < 0x100; ++byte) {
        char16_t upper = cp1251_to_utf16(static_cast<unsigned char>(byte));
        char16_t lower = cp1251_to_utf16(cp1251_lower(static_cast<unsigned char>(byte)));
        // U+0400..040F fold by +0x50, U+0410..042F by +0x20 and U+0490 by +1, and every other
        // character maps to itself. For example, А at U+0410 becomes а at U+0430.
        char16_t expected = upper >= 0x400 && upper < 0x410   ? upper + 0x50
                            : upper >= 0x410 && upper < 0x430 ? upper + 0x20
                            : upper == 0x490                  ? upper + 1
                                                              : upper;
        EXPECT_EQ(int(lower), int(expected)) << "byte " << byte;
    }
}

TEST(CodePage866, EveryByteMatchesTheSystemConverter) {
    if (!iconv_byte("CP866", 'A')) GTEST_SKIP() << "no CP866 converter in this C library";
    // The comparison is against an optional, so every byte must also convert under iconv to match.
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(cp866_to_utf16(static_cast<unsigned char>(byte)),
                  iconv_byte("CP866", static_cast<unsigned char>(byte)))
            << "byte " << byte;
}

TEST(CodePage866, OemTextBecomesCodePage1251InPlaceWithAQuestionMarkForBoxDrawing) {
    // "Ёж №5 ░" in code page 866: letters, the number sign, a digit, a box-drawing shade.
    char text[] = "\xF0\xA6 \xFC"
                  "5 \xB0";
    // The source and destination are the same buffer, so the conversion must work in place.
    ASSERT_EQ(OemToCharA(text, text), TRUE);
    EXPECT_EQ(std::string(text), utf8_to_cp1251("Ёж №5 ?"));
    char out[4] = {};
    // Three characters plus the terminator fill the four bytes of out.
    EXPECT_EQ(OemToCharA("\x80\xAF\xE0", out), TRUE);
    EXPECT_EQ(cp1251_to_utf8(out), "Апр");
    // A null source gives FALSE.
    EXPECT_EQ(OemToCharA(nullptr, out), FALSE);
}

} // namespace
} // namespace tvx::win32
