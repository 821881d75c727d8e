/*
 * Implements the number conversions, ASCII case mapping, trimming and file-name splitting declared
 * in the header. The file-name functions share two helpers: one finds where the name starts after
 * the last separator, the other finds where its extension starts. Both integer conversions go
 * through one parser that reports failure instead of raising.
 */
#include "platform/vcl/sysutils.h"

#include <cctype>
#include <cstdint>
#include <limits>

namespace {

std::size_t name_start(const std::string& f) {
    const std::size_t p = f.find_last_of("\\/:");
    return p == std::string::npos ? 0 : p + 1;
}

std::size_t ext_start(const std::string& f) {
    const std::size_t dot = f.find_last_of('.');
    // A dot in the folder part is not an extension, so "a.b\c" has none, while "name." has "." as
    // its extension.
    return dot == std::string::npos || dot < name_start(f) ? std::string::npos : dot;
}

bool parse_int(const std::string& text, int& out) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int base = 10;
    // The sign comes before the hex prefix, so "-$10" is -16.
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Text that ends after the blanks, sign or prefix fails, as "-" or "0x" do.
    if (i >= text.size()) return false;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        const int c = std::tolower(static_cast<unsigned char>(text[i]));
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        if (d < 0) return false;
        v = v * base + d;
        // The magnitude may reach one past INT_MAX so that "-2147483648" parses. Checking after
        // each digit also keeps the 64-bit value from overflowing.
        if (v > std::int64_t(std::numeric_limits<int>::max()) + 1) return false;
    }
    if (negative) v = -v;
    // Positive 2147483648 gets through the loop but fails here. Trailing blanks have already
    // failed the digit test.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    out = int(v);
    return true;
}

} // namespace

std::string IntToStr(long long value) {
    return std::to_string(value);
}

int StrToInt(const std::string& text) {
    int v = 0;
    if (!parse_int(text, v)) throw EConvertError("'" + text + "' не является целым числом");
    return v;
}

int StrToIntDef(const std::string& text, int fallback) {
    int v = 0;
    return parse_int(text, v) ? v : fallback;
}

std::string LowerCase(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string UpperCase(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

std::string Trim(const std::string& text) {
    std::size_t b = 0, e = text.size();
    // Every byte up to the space counts as blank, control characters included. Bytes above 127 are
    // kept because of the unsigned compare.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return text.substr(b, e - b);
}

std::string ExtractFileExt(const std::string& file_name) {
    const std::size_t e = ext_start(file_name);
    return e == std::string::npos ? std::string() : file_name.substr(e);
}

std::string ChangeFileExt(const std::string& file_name, const std::string& extension) {
    const std::size_t e = ext_start(file_name);
    return (e == std::string::npos ? file_name : file_name.substr(0, e)) + extension;
}

std::string ExtractFileName(const std::string& file_name) {
    return file_name.substr(name_start(file_name));
}

std::string ExtractFilePath(const std::string& file_name) {
    return file_name.substr(0, name_start(file_name));
}
