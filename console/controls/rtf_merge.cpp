/*
 * Merges data records into a prepared report template and writes the result through the caller's
 * writer. report_merge keeps a read position in the template (rest_) and a pending text. record
 * parses each line with ParseDataLine, then either fills free fields in the pending template text
 * or appends a filled copy of a band's section. Each band record flushes the pending text, cutting
 * out sections and unfilled placeholders. Records are fed in order, and finish must come last to
 * write the rest of the template.
 */
#include "console/controls/rtf_merge.h"

#include "console/controls/rtf_messages.h"
#include "console/controls/rtf_report.h"

#include <algorithm>
#include <array>

namespace tvx::controls::rtf {
namespace {

constexpr std::string_view dos_switch = "|DOS:";
constexpr std::string_view win_switch = "|WIN:";
constexpr std::string_view lowest_prefix = "|0:";
constexpr std::string_view highest_prefix = "|9:";
constexpr std::size_t prefix_size = 3;
// Output reaches the writer in pieces of at most this many characters.
constexpr std::size_t piece_size = 4096;

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The characters that mark band sections in a report of this kind.
std::string band_markers(int band_limit) {
    // Band n is marked by the character with code n, for n from 1 to band_limit - 1.
    std::string markers;
    for (int band = 1; band < band_limit; ++band)
        markers += char(band);
    return markers;
}

// The text without its band sections and placeholders: each marker character goes together with
// everything up to its next occurrence; a marker with no later twin goes alone.
std::string without_sections(const std::string& text, const std::string& markers) {
    // last holds each marker's final position, or npos for characters that are not markers.
    // Example: with marker \1, "a\1x\1b\1c" becomes "abc": the first \1 takes "x" and its twin,
    // and the third has no later twin.
    std::array<std::size_t, 256> last{};
    last.fill(std::string::npos);
    for (char m : markers)
        last[static_cast<unsigned char>(m)] = text.rfind(m);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t last_of_c = last[static_cast<unsigned char>(c)];
        if (last_of_c == std::string::npos) {
            out += c;
            ++i;
        } else {
            i = last_of_c > i ? text.find(c, i + 1) + 1 : i + 1;
        }
    }
    return out;
}

} // namespace

void ParseDataLine(std::string_view& record, std::string& key, std::string& value, int& band,
                   const prepared_template& report) {
    // Example: "|3:CITY:north|3:ZIP:55" gives band 3, the key CITY between delimiters and the
    // value "north", and leaves "|3:ZIP:55" in record for the next call.
    band = record.size() >= 2 && record[1] >= '0' && record[1] <= '9' ? record[1] - '0' : 0;
    const std::string_view prefix = record.substr(0, prefix_size);
    // Compared as strings: a record whose first three characters fall outside "|0:" to "|9:"
    // yields an empty key.
    if (prefix < lowest_prefix || prefix > highest_prefix) {
        key.clear();
        return;
    }
    const std::string own_prefix(prefix);
    record.remove_prefix(prefix.size());
    const std::size_t colon = record.find(':');
    // An empty field name also yields an empty key, which ends the caller's field loop.
    if (colon == std::string_view::npos || colon == 0) {
        key.clear();
        return;
    }
    key = placeholder_delimiter;
    key.append(record.substr(0, colon));
    key += placeholder_delimiter;
    record.remove_prefix(colon + 1);
    // The last value takes the rest of the record, which then holds no field any more.
    const std::size_t next = record.find(own_prefix);
    value.assign(record.substr(0, next));
    record.remove_prefix(next == std::string_view::npos ? record.size() : next);

    const std::string markers = band_markers(report.band_limit) + placeholder_delimiter;
    // Marker and delimiter characters are removed from data so that a value cannot open a section
    // or a placeholder.
    std::erase_if(value, [&](char c) { return markers.find(c) != std::string::npos; });
    const bool rtf = report.kind == template_kind::rtf;
    // In RTF, backslash and braces become hex escapes so they print as text.
    if (rtf) {
        ReplaceCharWithText('\\', "\\'5C", value);
        ReplaceCharWithText('{', "\\'7B", value);
        ReplaceCharWithText('}', "\\'7D", value);
    }
    ReplaceAllText(value, "|EOL:", rtf ? "{\\par}" : "\n");
    ReplaceAllText(value, "|EOP:", rtf ? "{\\page}" : "\f");
}

report_merge::report_merge(prepared_template prepared, writer write)
    : prepared_(std::move(prepared)), write_(std::move(write)),
      band_markers_(band_markers(prepared_.band_limit)), markers_(band_markers_ + placeholder_delimiter) {}

void report_merge::record(std::string_view record) {
    // Empty lines and lines starting with '#' are skipped; "|DOS:" and "|WIN:" only set oem_.
    if (record.empty() || record[0] == '#') return;
    if (starts_with(record, dos_switch) || starts_with(record, win_switch)) {
        oem_ = starts_with(record, dos_switch);
        return;
    }
    std::string key, value;
    int band = 0;
    ParseDataLine(record, key, value, band, prepared_);
    // A band number the template cannot have raises the structure message.
    if (band >= prepared_.band_limit) raise(structure_message());
    if (band == 0)
        free_field(key, value);
    else if (!band_record(band, record, std::move(key), std::move(value)))
        return;
    // A band record with no section left keeps the previous band, so the header is still due.
    previous_band_ = band;
}

void report_merge::move_template_to(std::size_t end) {
    pending_.append(prepared_.text, rest_, end - rest_);
    rest_ = end;
}

void report_merge::free_field(const std::string& key, const std::string& value) {
    if (key.empty()) return;
    const std::string& t = prepared_.text;
    // A placeholder not yet in the pending text is pulled in by moving the template on to the
    // first band marker after it; a key found nowhere replaces nothing.
    if (pending_.find(key) == std::string::npos) {
        const std::size_t at = t.find(key, rest_);
        if (at != std::string::npos) {
            const std::size_t band_marker = t.find_first_of(band_markers_, at);
            move_template_to(band_marker == std::string::npos ? t.size() : band_marker);
        }
    }
    ReplaceAllText(pending_, key, value);
}

bool report_merge::band_record(int band, std::string_view record, std::string key, std::string value) {
    const std::string& t = prepared_.text;
    const char marker = char(band);
    const std::size_t open = t.find(marker, rest_);
    const std::size_t close = open == std::string::npos ? open : t.find(marker, open + 1);
    if (close == std::string::npos) return false;
    // Only the first band record after free fields, or at the start, moves the header.
    if (previous_band_ == 0) {
        // The header is the template before the first band section (band 1's, or this band's when
        // it comes first).
        const std::size_t header_end = band == 1 ? open : std::min(t.find(char(1), rest_), open);
        if (header_end > rest_) move_template_to(header_end);
    }
    // Only the inside of the section is copied and rest_ does not move, so each record of the band
    // reuses the same section.
    pending_.append(t, open + 1, close - open - 1);
    // Fills this field, then parses the next one from the rest of the record until none is left.
    while (!key.empty()) {
        ReplaceAllText(pending_, key, value);
        int ignored_band = 0;
        ParseDataLine(record, key, value, ignored_band, prepared_);
    }
    // Each band record is written out at once; a failed write raises.
    flush();
    if (write_failed_) raise(write_failed_message());
    return true;
}

void report_merge::flush() {
    const std::string text = without_sections(pending_, markers_);
    pending_.clear();
    // Stops at the first failed write, and write_failed_ then stays set for later calls.
    for (std::size_t at = 0; at < text.size() && !write_failed_; at += piece_size)
        write_failed_ = !write_(std::string_view(text).substr(at, piece_size));
}

bool report_merge::finish() {
    // Writes whatever template is left, with its unused sections cut out by flush.
    move_template_to(prepared_.text.size());
    flush();
    return !write_failed_;
}

} // namespace tvx::controls::rtf
