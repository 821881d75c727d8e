/*
 * Turns a template's text into a prepared template. prepare_template takes an RTF template by its
 * "{\rtf" start, swaps the Western font character set for the Cyrillic one, then runs field_pass.
 * That pass copies the text between marker-delimited fields and appends each field's replacement:
 * a band character, a date or time, a page break, the marker itself or a placeholder.
 * band_of_field and field_name decide what a field's text stands for.
 */
#include "console/controls/rtf_template.h"

#include "console/controls/rtf_messages.h"
#include "console/controls/rtf_report.h"
#include "platform/vcl/format_settings.h"

#include <cstdio>
#include <string_view>

namespace tvx::controls::rtf {
namespace {

constexpr std::string_view rtf_signature = "{\\rtf";
constexpr std::string_view font_prefix = "FONT=";
constexpr std::size_t font_name_limit = 4096;
constexpr char default_marker = '#';
constexpr int rtf_band_limit = 9;
constexpr int text_band_limit = 8;
// Word's habit of naming fonts with the Western character set; the reports are Cyrillic.
constexpr std::string_view western_charset = "\\fcharset0";
constexpr std::string_view cyrillic_charset = "\\fcharset204";

// ASCII letters and digits only; bytes above 127 never count.
bool name_char(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Between lo (excluded) and hi (included), comparing the bytes unsigned.
bool in_range(const std::string& name, std::string_view lo, std::string_view hi) {
    // For example "D12" lies between "D0" and "D9", since '1' sorts before '9'.
    return std::string_view(name) > lo && std::string_view(name) <= hi;
}

// Two default markers side by side stand for the marker character itself.
std::string marker_text(template_kind kind, char marker) {
    if (kind == template_kind::text) return std::string(1, marker);
    char escaped[8];
    // An RTF template gets the marker as a hex escape, so '#' is written as "\'23".
    std::snprintf(escaped, sizeof escaped, "\\'%02X", static_cast<unsigned char>(marker));
    return escaped;
}

std::string two_digits(int v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", v % 100);
    return text;
}

std::string date_text(const SYSTEMTIME& t) {
    char text[16];
    // The remainders keep the text at ten characters, "dd.mm.yyyy", inside the buffer.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", t.wDay % 100, t.wMonth % 100, t.wYear % 10000);
    return text;
}

std::string time_text(const SYSTEMTIME& t) {
    return two_digits(t.wHour) + TimeSeparator + two_digits(t.wMinute);
}

// Where the template goes on after a band field at pos: Word splits a field into runs, so the text
// up to the group's closing "}" (or up to the next field) is the field's own formatting, dropped.
std::size_t after_band_field(const std::string& in, std::size_t pos, char marker, std::size_t last_brace) {
    // One "}" closing the field's own group is skipped first.
    if (pos < in.size() && in[pos] == '}') ++pos;
    // With no "}" left at or after pos, there is nothing to drop.
    if (last_brace == std::string::npos || last_brace < pos) return pos;
    const char stops[] = {'}', marker, '\0'};
    // last_brace lies at or after pos here, so a stop is always found and the search never returns
    // npos.
    return in.find_first_of(stops, pos, 2);
}

class field_pass {
public:
    field_pass(const std::string& in, template_kind kind, int band_limit, const field_environment& env)
        : in_(in), kind_(kind), band_limit_(band_limit), env_(env), last_brace_(in.rfind('}')) {}

    std::string run() {
        out_.reserve(in_.size());
        for (;;) {
            const std::size_t open = in_.find(marker_, pos_);
            if (open == std::string::npos) break;
            const std::size_t close = in_.find(marker_, open + 1);
            // A marker without a partner fails before anything of this field reaches the output.
            if (close == std::string::npos) raise(structure_message());
            out_.append(in_, pos_, open - pos_);
            // pos_ moves past the field before field() runs, because a band field in RTF moves it
            // further.
            pos_ = close + 1;
            field(in_.substr(open + 1, close - open - 1));
        }
        out_.append(in_, pos_);
        return std::move(out_);
    }

private:
    // One field's replacement goes to the output; the search goes on after the field, so text that
    // replaced a field is never read as fields again.
    void field(std::string text) {
        // The name goes on through the checks below, so "FONT=a.ttf" also becomes the placeholder
        // "attf".
        if (text.compare(0, font_prefix.size(), font_prefix) == 0) {
            text = text.substr(font_prefix.size(), font_name_limit);
            if (env_.font) env_.font(text);
        }
        // The fields after this one are searched with the new marker.
        if (text.size() == 2 && text[0] == '@') {
            marker_ = text[1];
            return;
        }
        if (text.empty()) {
            out_ += marker_text(kind_, marker_);
            return;
        }
        const std::string name = field_name(text);
        if (const int band = band_of_field(name, band_limit_)) {
            // The band is written as the single character whose code is its number.
            out_ += char(band);
            if (kind_ == template_kind::rtf) pos_ = after_band_field(in_, pos_, marker_, last_brace_);
            return;
        }
        if (name == "DATE" || name == "TIME") {
            SYSTEMTIME now{};
            // Without a clock the time stays zero, giving "00.00.0000" or "00" and "00" joined by
            // the time separator.
            if (env_.local_time) env_.local_time(now);
            out_ += name == "DATE" ? date_text(now) : time_text(now);
        } else if (name == "EOP") {
            out_ += kind_ == template_kind::rtf ? "{\\page}" : "\f";
        } else {
            out_ += placeholder_delimiter;
            out_ += name;
            out_ += placeholder_delimiter;
        }
    }

    const std::string& in_;
    const template_kind kind_;
    const int band_limit_;
    const field_environment& env_;
    const std::size_t last_brace_;
    std::string out_;
    std::size_t pos_ = 0;
    char marker_ = default_marker;
};

} // namespace

int band_of_field(const std::string& name, int band_limit) {
    int band = 0;
    if (in_range(name, "D0", "D9")) {
        // Only the second character counts, so "D12" is band 1.
        band = name[1] - '0';
    } else if (in_range(name, "0D", "9D")) {
        // The number at the start; anything past two digits is out of every band range anyway.
        for (std::size_t i = 0; i < name.size() && name[i] >= '0' && name[i] <= '9' && band < 100; ++i)
            band = band * 10 + (name[i] - '0');
    }
    return band >= 1 && band < band_limit ? band : 0;
}

std::string field_name(const std::string& text) {
    // A text with an RTF hex escape is kept whole, so it never matches a band or DATE, TIME or
    // EOP.
    if (text.find("\\'") != std::string::npos) return text;
    std::string name;
    std::size_t space = text.find(' '), brace = text.find('}');
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (name_char(c)) {
            name += char(c);
            ++i;
        } else if (c == '{' || c == '\\') {
            if (space != std::string::npos && space < i) space = text.find(' ', i);
            if (brace != std::string::npos && brace < i) brace = text.find('}', i);
            // For "{\b DATE}", the "{" skips to the space at 3, "DATE" is collected and the final
            // "}" is dropped; with no space or "}" left, only the current character is skipped.
            const std::size_t end = space != std::string::npos   ? space
                                    : brace != std::string::npos ? brace
                                                                 : i;
            i = end + 1;
        } else {
            ++i;
        }
    }
    return name;
}

prepared_template prepare_template(std::string text, const field_environment& environment) {
    prepared_template prepared;
    const bool rtf = text.compare(0, rtf_signature.size(), rtf_signature) == 0;
    prepared.kind = rtf ? template_kind::rtf : template_kind::text;
    prepared.band_limit = rtf ? rtf_band_limit : text_band_limit;
    // The swap comes before the field pass, so it reaches field texts too, and text templates as
    // well.
    ReplaceAllText(text, std::string(western_charset), std::string(cyrillic_charset));
    prepared.text = field_pass(text, prepared.kind, prepared.band_limit, environment).run();
    return prepared;
}

} // namespace tvx::controls::rtf
