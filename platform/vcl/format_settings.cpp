/*
 * Holds the two separators, and parses numbers by mapping DecimalSeparator to '.' and handing the
 * rest to std::from_chars.
 */
#include "platform/vcl/format_settings.h"

#include "platform/vcl/sysutils.h"

#include <charconv>

char DecimalSeparator = '.';
char TimeSeparator = ':';

double StrToFloat(const std::string& text) {
    const std::string trimmed = Trim(text);
    std::string number;
    std::size_t i = 0;
    bool negative = false;
    // The sign is taken off first and applied at the end, since from_chars rejects a leading '+'.
    if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) negative = trimmed[i++] == '-';
    // Empty text, or a sign alone, is invalid.
    bool valid = i < trimmed.size();
    for (; i < trimmed.size() && valid; ++i) {
        const char c = trimmed[i];
        // The separator is tested first. With ',' as separator, "1,5" becomes "1.5", while "1.5"
        // is rejected.
        if (c == DecimalSeparator)
            number += '.';
        else if ((c >= '0' && c <= '9') || c == 'e' || c == 'E' ||
                 ((c == '+' || c == '-') && !number.empty()))
            number += c;
        else
            valid = false;
    }
    double value = 0;
    if (valid) {
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // Leftovers after the number are rejected: "1-2" passes the scan, but from_chars stops at
        // '-'.
        valid = error == std::errc() && end == number.data() + number.size();
    }
    // The message quotes the text as given, untrimmed.
    if (!valid) throw EConvertError("'" + text + "' не является числом");
    return negative ? -value : value;
}
