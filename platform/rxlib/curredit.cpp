/*
 * Parses the edit's text as a number and, when the user leaves the edit or on request, rewrites it
 * clamped and formatted; key presses are filtered to characters a number can hold. typed() is the
 * single parser that Value, CommitValue and DoExit all go through.
 */
#include "platform/rxlib/curredit.h"

#include "platform/vcl/sysutils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

TRxCalcEdit::TRxCalcEdit(TComponent* AOwner) : TEdit(AOwner) {}

std::optional<double> TRxCalcEdit::typed() const {
    std::string t = Text();
    // A comma is read as the decimal point, so "3,5" and "3.5" both give 3.5.
    std::replace(t.begin(), t.end(), ',', '.');
    const auto first = t.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    t = t.substr(first, t.find_last_not_of(' ') - first + 1);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // The whole trimmed text must be consumed and the result finite: "12abc", "inf" and "nan" give
    // nothing.
    if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

double TRxCalcEdit::Value() const {
    return typed().value_or(0.0);
}

void TRxCalcEdit::CommitValue() {
    const std::optional<double> v = typed();
    if (!v) throw EConvertError("'" + Text() + "' не является числом");
    const std::string t = format(clamp(*v));
    if (t != Text()) SetText(t);
}

int TRxCalcEdit::AsInteger() const {
    // Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3.
    return int(std::lround(Value()));
}

void TRxCalcEdit::SetValue(double v) {
    SetText(format(clamp(v)));
}

void TRxCalcEdit::SetDecimalPlaces(int d) {
    decimals_ = std::clamp(d, 0, 10);
}

void TRxCalcEdit::SetZeroEmpty(bool v) {
    zero_empty_ = v;
}

double TRxCalcEdit::clamp(double v) const {
    // Both limits at 0 means no limits; otherwise the bounds are ordered first, so min 10 and max
    // 5 clamp into 5..10.
    if (max_ == 0 && min_ == 0) return v;
    return std::clamp(v, std::min(min_, max_), std::max(min_, max_));
}

std::string TRxCalcEdit::format(double v) const {
    // Only exactly zero shows as empty: with 2 decimals, 0.001 shows as "0.00".
    if (v == 0 && zero_empty_) return "";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals_, v);
    return text;
}

void TRxCalcEdit::KeyPress(char& Key) {
    const bool digit = Key >= '0' && Key <= '9';
    // A minus is refused while MinValue is 0, even though clamping is then off.
    const bool minus = Key == '-' && min_ < 0;
    const bool point = (Key == '.' || Key == ',') && decimals_ > 0;
    const bool control = static_cast<unsigned char>(Key) < 32;
    // Control characters such as backspace pass; any other refused key becomes 0 before the base
    // class sees it.
    if (!digit && !minus && !point && !control) Key = 0;
    TEdit::KeyPress(Key);
}

void TRxCalcEdit::DoExit() {
    // Text that is not a number is left untouched on exit, whereas CommitValue raises for it.
    if (const std::optional<double> v = typed()) {
        const std::string t = format(clamp(*v));
        if (t != Text()) SetText(t);
    }
    TEdit::DoExit();
}
