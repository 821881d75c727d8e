// Text-to-number conversion and file-name parts as the windows use them.

#include <gtest/gtest.h>

#include <tuple>

#include "platform/vcl/format_settings.h"
#include "platform/vcl/sysutils.h"

namespace {

TEST(StrToInt, AcceptsVclNumbersAndRejectsTheRest) {
    struct ok_case {
        const char* text;
        int value;
    };
    // The cases cover leading blanks, a plus sign, both hex prefixes ("$1F" is 31, "0x10" is 16)
    // and both ends of the 32-bit range. The minimum is written as -2147483647 - 1 because
    // 2147483648 on its own is not an int literal.
    for (const ok_case& c :
         {ok_case{"50", 50}, ok_case{"  -10", -10}, ok_case{"+7", 7}, ok_case{"$1F", 31}, ok_case{"0x10", 16},
          ok_case{"2147483647", 2147483647}, ok_case{"-2147483648", -2147483647 - 1}})
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    // A trailing space is rejected even though leading blanks are accepted. Also rejected: one
    // past the int maximum, a lone sign or hex prefix, and a decimal point.
    for (const char* bad : {"", " ", "abc", "12a", "1 ", "2147483648", "-", "$", "1.5"})
        EXPECT_THROW(StrToInt(bad), EConvertError) << '"' << bad << '"';
    // StrToIntDef returns the given default instead of throwing on text that StrToInt rejects.
    EXPECT_EQ(StrToIntDef("x", 3), 3);
}

// The console shows the conversion error to the operator as it stands: in Russian, with the text.
TEST(StrToInt, TheConversionErrorNamesTheTextInRussian) {
    // If the conversion returns, ADD_FAILURE fails the test, so a missing throw cannot pass
    // silently. The message quotes the rejected text in single quotes.
    try {
        StrToInt("6x");
        ADD_FAILURE() << "6x converted";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'6x' не является целым числом");
    }
    try {
        StrToFloat("1,5x");
        ADD_FAILURE() << "1,5x converted";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'1,5x' не является числом");
    }
}

TEST(StrToFloat, ReadsTheDecimalSeparatorOnly) {
    const std::tuple<char, const char*, double> ok[] = {
        {'.', "1.5", 1.5}, {'.', " -0.25 ", -0.25}, {'.', "+3", 3},    {'.', "2.", 2},
        {'.', ".5", 0.5},  {'.', "1e3", 1000},      {',', "1,5", 1.5}, {',', "-7,125", -7.125},
    };
    for (const auto& [separator, text, value] : ok) {
        // DecimalSeparator is a global setting read by StrToFloat, so "1,5" parses only when it is
        // ',' and "1.5" only when it is '.'.
        DecimalSeparator = separator;
        EXPECT_EQ(StrToFloat(text), value) << text;
    }
    // Besides wrong separators, the rejected texts include infinity and not-a-number words, an
    // exponent without digits, doubled or trailing signs, hex, and "1e999", which overflows a
    // double.
    const std::pair<char, const char*> bad[] = {
        {'.', ""},    {'.', "-"},  {'.', "1,5"}, {',', "1.5"}, {'.', "1.2.3"}, {'.', "inf"},
        {'.', "nan"}, {'.', "1e"}, {'.', "--1"}, {'.', "5-"},  {'.', "0x10"},  {'.', "1e999"},
    };
    for (const auto& [separator, text] : bad) {
        DecimalSeparator = separator;
        EXPECT_THROW(StrToFloat(text), EConvertError) << '"' << text << '"';
    }
    // Puts the global separator back to '.' for later tests; EXPECT failures above do not return,
    // so this line always runs.
    DecimalSeparator = '.';
}

TEST(FileNames, PartsComeFromTheLastComponent) {
    EXPECT_EQ(ExtractFileExt("frame.JPG"), ".JPG");
    // The dot in "a.b" belongs to a directory, so the file has no extension; both '/' and '\\'
    // separate components.
    EXPECT_EQ(ExtractFileExt("a.b/frame"), "");
    EXPECT_EQ(ExtractFileExt("clips\\20240101.avi"), ".avi");
    EXPECT_EQ(ChangeFileExt("frame", ".bmp"), "frame.bmp");
    EXPECT_EQ(ChangeFileExt("a.b/frame.jpg", ".bmp"), "a.b/frame.bmp");
    EXPECT_EQ(ExtractFileName("clips\\thumbnail\\x.jpg"), "x.jpg");
    EXPECT_EQ(ExtractFilePath("clips/thumbnail/x.jpg"), "clips/thumbnail/");
    // ASCII letters are lowered while the Cyrillic letter is kept unchanged.
    EXPECT_EQ(LowerCase("Frame.JPG-Ж"), "frame.jpg-Ж");
    EXPECT_EQ(Trim("  10\t"), "10");
}

} // namespace
