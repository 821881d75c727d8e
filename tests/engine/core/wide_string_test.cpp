// One contract, two classes: the engine's string_t and the capture library's UString are the same wide
// string with a code page 1251 copy, so one suite runs over both and a table compares their code pages.

#include "engine/core/string.h"
#include "video/ustring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace {

using kolbrin::UString;

// What the two classes call their fields, and where their contracts differ on purpose.
template <class S> struct wide_traits;

// string_t's fields are read directly, while UString is read through its accessors.
template <> struct wide_traits<string_t> {
    static const char16_t* text(const string_t& s) { return s.text; }
    static std::int32_t length(const string_t& s) { return s.length; }
    static std::int32_t capacity(const string_t& s) { return s.capacity; }
    static constexpr bool empty_copy_is_null = false; // a shared "" instead
};

template <> struct wide_traits<UString> {
    static const char16_t* text(const UString& s) { return s.wide(); }
    static std::int32_t length(const UString& s) { return s.size(); }
    static std::int32_t capacity(const UString& s) { return s.room(); }
    static constexpr bool empty_copy_is_null = true;
};

template <class S> class WideString : public ::testing::Test {
protected:
    using traits = wide_traits<S>;
    // Reads exactly length characters, and a null text reads as empty.
    static std::u16string text_of(const S& s) {
        return traits::text(s) ? std::u16string(traits::text(s), std::size_t(traits::length(s))) : u"";
    }
    // Builds both classes through assign_narrow, so every test starts from the same code page
    // text.
    static S narrow(const char* text) {
        S s;
        s.assign_narrow(text);
        return s;
    }
};

using both_strings = ::testing::Types<string_t, UString>;
TYPED_TEST_SUITE(WideString, both_strings);

// Neither class holds a buffer while empty; they differ only in what c_str gives back, as the
// traits state.
TYPED_TEST(WideString, EmptyTextsHoldNoBuffer) {
    using traits = typename TestFixture::traits;
    TypeParam s;
    EXPECT_EQ(traits::text(s), nullptr);
    const char* copy = s.c_str();
    if (traits::empty_copy_is_null)
        EXPECT_EQ(copy, nullptr);
    else
        EXPECT_STREQ(copy, "");
    // Both a null pointer and "" clear a string that held text.
    for (const char* empty : {static_cast<const char*>(nullptr), ""}) {
        s.assign_narrow("x");
        s.assign_narrow(empty);
        EXPECT_EQ(traits::text(s), nullptr) << "an empty text clears the string";
        EXPECT_EQ(traits::length(s), 0);
    }
}

// A fresh buffer gets 16 characters of room beyond the length asked for: set_length(3) on an empty
// string gives a capacity of 19.
TYPED_TEST(WideString, SetLengthKeepsTextBelowTheCapacityAndStartsAFreshBufferFromIt) {
    using traits = typename TestFixture::traits;
    TypeParam s;
    char16_t* buffer = s.set_length(3);
    EXPECT_EQ(traits::capacity(s), 3 + 16);
    std::memcpy(buffer, u"abc", 3 * sizeof(char16_t));
    // Shrinking keeps the same buffer and writes a terminator at the new length.
    EXPECT_EQ(s.set_length(2), buffer);
    EXPECT_EQ(this->text_of(s), u"ab");
    EXPECT_EQ(traits::text(s)[2], 0);

    // 18 fits in a capacity of 19 together with its terminator, so the buffer stays.
    s.set_length(18);
    EXPECT_EQ(traits::text(s), buffer) << "capacity - 1 still fits";
    s.set_length(2);
    // 19 needs 20 slots, so a new buffer of 19 + 16 = 35 is made; the capacity counts the
    // terminator's slot.
    char16_t* grown = s.set_length(19);
    EXPECT_EQ(traits::capacity(s), 19 + 16);
    EXPECT_EQ(grown[19], 0);
    EXPECT_EQ(traits::length(s), 19);

    // 0 and a negative length both give an empty text with a terminator, and the buffer is kept,
    // not freed.
    for (std::int32_t none : {0, -1}) {
        s.set_length(none);
        EXPECT_EQ(traits::length(s), 0);
        EXPECT_EQ(traits::text(s)[0], 0);
        EXPECT_EQ(traits::capacity(s), 19 + 16) << "nothing freed at length " << none;
    }
}

// Appending an empty or null text leaves both the buffer and its capacity as they were.
TYPED_TEST(WideString, AppendKeepsTheTextThroughGrowthAndIgnoresEmptyTexts) {
    using traits = typename TestFixture::traits;
    TypeParam s;
    s.append(u"clips\\");
    const char16_t* buffer = traits::text(s);
    const std::int32_t capacity = traits::capacity(s);
    s.append(u"");
    s.append(nullptr);
    EXPECT_EQ(traits::text(s), buffer);
    EXPECT_EQ(traits::capacity(s), capacity);

    s.append(u"20261216_235959_and_a_long_tail");
    EXPECT_EQ(this->text_of(s), u"clips\\20261216_235959_and_a_long_tail");
    // The source points into the buffer that growth replaces, so append must copy it before the
    // old buffer goes.
    s.append(traits::text(s)); // its own text, which the growth frees
    EXPECT_EQ(this->text_of(s),
              u"clips\\20261216_235959_and_a_long_tailclips\\20261216_235959_and_a_long_tail");
}

// Bytes read as code page 1251 and back give the same bytes; characters outside the code page
// become '?'.
TYPED_TEST(WideString, CodePage1251BothWaysAndAQuestionMarkForWhatItLacks) {
    TypeParam s = this->narrow("\xC2\xED\xE8\xEC\xE0\xED\xE8\xE5 1");
    EXPECT_EQ(this->text_of(s), u"Внимание 1");
    EXPECT_STREQ(s.c_str(), "\xC2\xED\xE8\xEC\xE0\xED\xE8\xE5 1");

    TypeParam unmappable;
    // a, then é, which 1251 lacks, then the two halves of the surrogate pair, then Ж: one byte
    // each, five in all, with the three in the middle as '?'.
    unmappable.append(u"a\u00E9\U0001F600\u0416"); // a surrogate pair is two characters
    const char* copy = unmappable.c_str();
    EXPECT_EQ(std::strlen(copy), 5u);
    EXPECT_STREQ(copy, "a???\xC6");
}

TYPED_TEST(WideString, AssignCopiesAndSelfAssignmentChangesNothing) {
    using traits = typename TestFixture::traits;
    TypeParam a = this->narrow("thumbnail"), b;
    const char16_t* buffer = traits::text(a);
    // Assigning a string to itself keeps its buffer and its text.
    a.assign(a);
    EXPECT_EQ(traits::text(a), buffer);
    EXPECT_EQ(this->text_of(a), u"thumbnail");
    b.assign(a);
    EXPECT_EQ(this->text_of(b), u"thumbnail");
    // b gets a buffer of its own, not a share of a's.
    EXPECT_NE(traits::text(b), traits::text(a));
}

// concat and concat_narrow return new strings and leave folder and name untouched.
TYPED_TEST(WideString, ConcatBuildsANewStringAndLeavesItsSourcesAlone) {
    const TypeParam folder = this->narrow("C:\\tarvex\\clips\\");
    const TypeParam name = this->narrow("20261216_120000");
    TypeParam path = folder.concat(name).concat_narrow(".avi");
    EXPECT_STREQ(path.c_str(), "C:\\tarvex\\clips\\20261216_120000.avi");
    EXPECT_EQ(this->text_of(folder), u"C:\\tarvex\\clips\\");
    EXPECT_EQ(this->text_of(name), u"20261216_120000");
    // Concatenating "" onto an empty string gives an empty result.
    EXPECT_EQ(this->text_of(TypeParam().concat_narrow("")), u"");
}

// A copy owns a separate buffer; a moved-from string, by construction or by assignment, is left
// with a null text.
TYPED_TEST(WideString, CopiesAreDeepAndMovesLeaveTheSourceEmpty) {
    using traits = typename TestFixture::traits;
    TypeParam a = this->narrow("place");
    TypeParam copy(a);
    EXPECT_NE(traits::text(copy), traits::text(a));
    EXPECT_EQ(this->text_of(copy), u"place");
    TypeParam moved(std::move(copy));
    EXPECT_EQ(this->text_of(moved), u"place");
    EXPECT_EQ(traits::text(copy), nullptr);
    copy = moved;
    EXPECT_EQ(this->text_of(copy), u"place");
    TypeParam assigned;
    assigned = std::move(moved);
    EXPECT_EQ(this->text_of(assigned), u"place");
    EXPECT_EQ(traits::text(moved), nullptr);
}

// The two classes convert with tables of their own; every byte and every character must come out
// the same from both.
TEST(WideStrings, BothClassesShareOneCodePage) {
    // Byte 0 is left out because it would end the narrow text.
    for (int byte = 1; byte < 256; ++byte) {
        const char narrow[2] = {char(byte), 0};
        string_t engine;
        engine.assign_narrow(narrow);
        UString library(narrow);
        ASSERT_EQ(engine.text[0], library.wide()[0]) << "byte " << byte;
    }
    // Runs over every 16-bit code unit, surrogate halves included, and compares the first byte
    // each class gives for it.
    for (char32_t c = 1; c <= 0xFFFF; ++c) {
        const char16_t wide[2] = {char16_t(c), 0};
        string_t engine;
        engine.append(wide);
        UString library(wide);
        ASSERT_EQ(engine.c_str()[0], library.c_str()[0]) << "character U+" << std::hex << unsigned(c);
    }
}

} // namespace
