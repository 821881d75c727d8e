/*
 * Keeps the text as UTF-16 in a buffer that set_length replaces, never extends, once it is full,
 * adding 16 characters of slack each time. Text is converted to and from code page 1251 one
 * character at a time through the platform tables. Copies, appends and concatenations all resize
 * through set_length, and c_str builds a fresh narrow copy on every call.
 */
#include "engine/core/string.h"

#include "platform/win32/codepage.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace {

// A null text counts as length 0.
std::int32_t wide_length(const WCHAR* text) {
    std::int32_t n = 0;
    if (text)
        while (text[n] != 0)
            ++n;
    return n;
}

} // namespace

string_t::string_t() = default;

string_t::~string_t() {
    clear();
}

string_t::string_t(const string_t& other) {
    assign(other);
}

string_t::string_t(string_t&& other) noexcept
    : narrow(std::exchange(other.narrow, nullptr)), capacity(std::exchange(other.capacity, 0)),
      length(std::exchange(other.length, 0)), text(std::exchange(other.text, nullptr)) {}

string_t& string_t::operator=(const string_t& other) {
    assign(other);
    return *this;
}

string_t& string_t::operator=(string_t&& other) noexcept {
    if (this != &other) {
        // The target's own buffers are freed before it takes the other's, and the other is left
        // empty with no buffer.
        clear();
        narrow = std::exchange(other.narrow, nullptr);
        capacity = std::exchange(other.capacity, 0);
        length = std::exchange(other.length, 0);
        text = std::exchange(other.text, nullptr);
    }
    return *this;
}

void string_t::clear() {
    delete[] text;
    delete[] narrow;
    text = nullptr;
    narrow = nullptr;
    capacity = 0;
    length = 0;
}

WCHAR* string_t::set_length(std::int32_t n) {
    if (n <= 0) {
        length = 0;
        if (text) text[0] = 0;
        return text;
    }
    // Growth starts at n equal to capacity, because the terminator needs text[n]: at capacity 20,
    // n = 20 makes a new buffer of 36.
    if (n >= capacity) {
        // clear also frees the narrow copy, so any pointer handed out by c_str is invalid from
        // here on.
        clear();
        text = new WCHAR[std::size_t(n) + 16];
        capacity = n + 16;
    }
    length = n;
    text[n] = 0;
    return text;
}

void string_t::assign(const string_t& other) {
    if (this == &other) return;
    set_length(other.length);
    // The copy is skipped for an empty source, whose text may be null.
    if (other.length > 0) std::copy_n(other.text, other.length, text);
}

void string_t::assign_narrow(const char* narrow_text) {
    std::size_t n = narrow_text ? std::strlen(narrow_text) : 0;
    if (n == 0) {
        clear();
        return;
    }
    set_length(std::int32_t(n));
    for (std::size_t i = 0; i < n; ++i)
        text[i] = tvx::win32::cp1251_to_utf16(static_cast<unsigned char>(narrow_text[i]));
}

void string_t::append(const WCHAR* wide_text) {
    std::int32_t m = wide_length(wide_text);
    if (m == 0) return;
    // Growing loses the old text, and the argument may point into it: copy both first.
    std::u16string added(wide_text, std::size_t(m));
    // A full copy of the old text, because set_length may free the current buffer.
    string_t old(*this);
    set_length(old.length + m);
    // Zeroing the whole buffer also clears any characters left in a buffer that set_length kept.
    std::fill_n(text, capacity, WCHAR(0));
    if (old.length > 0) std::copy_n(old.text, old.length, text);
    std::copy_n(added.data(), m, text + old.length);
}

const char* string_t::c_str() {
    static const char empty[] = "";
    if (length == 0) return empty;
    delete[] narrow;
    narrow = new char[std::size_t(length) + 1];
    for (std::int32_t i = 0; i < length; ++i)
        narrow[i] = char(tvx::win32::utf16_to_cp1251(text[i]).value_or(tvx::win32::cp1251_substitute));
    narrow[length] = 0;
    return narrow;
}

string_t string_t::concat(const string_t& other) const {
    string_t result(*this);
    if (other.length > 0) result.append(other.text);
    return result;
}

string_t string_t::concat_wide(const WCHAR* wide_text) const {
    string_t result(*this);
    result.append(wide_text);
    return result;
}

string_t string_t::concat_narrow(const char* narrow_text) const {
    string_t converted;
    // The narrow text is converted first and then joined through concat, so null or "" gives a
    // plain copy of this string.
    converted.assign_narrow(narrow_text);
    return concat(converted);
}
