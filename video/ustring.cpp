/*
 * Implements UString's storage. set_length is the one place that allocates, and it reserves 16
 * characters beyond the requested length; every assign and append writes through it. Because
 * set_length can free the buffer, each assignment first copies its source whenever that source
 * might live inside this string. Narrow text is converted one character at a time in each
 * direction through the narrow_text helpers, and c_str rebuilds its narrow copy on every call.
 * Comparisons walk UTF-16 units, and each concatenation builds a new string from a copy of this
 * one.
 */
#include "video/ustring.h"

#include "video/narrow_text.h"

#include <cstring>
#include <string>

namespace kolbrin {

std::int32_t wide_length(const char16_t* wide) {
    std::int32_t n = 0;
    if (wide)
        while (wide[n])
            ++n;
    return n;
}

UString::UString(const UString& other) {
    assign(other);
}

UString::UString(UString&& other) noexcept
    : narrow(other.narrow), capacity(other.capacity), length(other.length), text(other.text) {
    other.narrow = nullptr;
    other.capacity = other.length = 0;
    other.text = nullptr;
}

UString& UString::operator=(UString&& other) noexcept {
    if (this != &other) {
        clear();
        narrow = other.narrow;
        capacity = other.capacity;
        length = other.length;
        text = other.text;
        other.narrow = nullptr;
        other.capacity = other.length = 0;
        other.text = nullptr;
    }
    return *this;
}

void UString::clear() {
    delete[] text;
    delete[] narrow;
    text = nullptr;
    narrow = nullptr;
    capacity = 0;
    length = 0;
}

// A length below 1 keeps the buffer and only terminates it. A length below capacity reuses the
// buffer. Any other length frees both buffers, losing the old text, and allocates n+16 units. For
// example, a first set_length(5) gives capacity 21; set_length(20) then reuses that buffer, while
// set_length(21) reallocates.
char16_t* UString::set_length(std::int32_t n) {
    if (n < 1) {
        length = 0;
        if (text) text[0] = 0;
        return text;
    }
    if (n < capacity) {
        length = n;
        text[n] = 0;
        return text;
    }
    clear();
    text = new char16_t[n + 16];
    capacity = n + 16;
    length = n;
    text[n] = 0;
    return text;
}

UString& UString::assign(const UString& other) {
    if (this == &other) return *this;
    if (other.length == 0) {
        clear();
        return *this;
    }
    std::int32_t n = other.length;
    std::memcpy(set_length(n), other.text, sizeof(char16_t) * n);
    return *this;
}

UString& UString::assign_wide(const char16_t* wide) {
    std::int32_t n = wide_length(wide);
    if (n == 0) {
        clear();
        return *this;
    }
    // The source may live inside this string's own buffer.
    std::u16string copy(wide, wide + n);
    std::memcpy(set_length(n), copy.data(), sizeof(char16_t) * n);
    return *this;
}

UString& UString::assign_narrow(const char* source) {
    std::int32_t n = source ? std::int32_t(std::strlen(source)) : 0;
    if (n == 0) {
        clear();
        return *this;
    }
    // The source is copied because it may point at this string's own narrow copy, which the clear
    // inside set_length frees.
    std::string copy(source, source + n);
    char16_t* out = set_length(n);
    for (std::int32_t i = 0; i < n; ++i)
        out[i] = narrow_to_wide(copy[i]);
    return *this;
}

UString& UString::assign_number(long number) {
    std::string digits = std::to_string(number);
    std::u16string wide(digits.begin(), digits.end());
    return assign_wide(wide.c_str());
}

bool UString::equals(const UString& other) const {
    if (this == &other) return true;
    if (length != other.length) return false;
    return equals(other.text);
}

bool UString::equals(const char16_t* wide) const {
    if (wide == text) return true;
    if (!wide || !text) return false;
    std::int32_t i = 0;
    for (; i < length; ++i)
        if (text[i] != wide[i]) return false;
    // This is reached only when all length units matched, so the texts are equal only if wide ends
    // here as well; a longer wide text compares unequal.
    return wide[i] == 0;
}

UString& UString::append(const char16_t* wide) {
    std::int32_t m = wide_length(wide);
    if (m == 0) return *this;
    std::u16string added(wide, wide + m);
    // The old text is kept in a copy because a growing set_length discards the buffer. added is
    // copied in case wide points into this string.
    UString old(*this);
    std::int32_t n = length;
    char16_t* out = set_length(n + m);
    if (n) std::memcpy(out, old.text, sizeof(char16_t) * n);
    std::memcpy(out + n, added.data(), sizeof(char16_t) * m);
    return *this;
}

// Each call frees the previous narrow copy, so any pointer handed out earlier becomes invalid.
const char* UString::c_str() {
    if (length == 0) return nullptr;
    delete[] narrow;
    narrow = new char[length + 1];
    for (std::int32_t i = 0; i < length; ++i)
        narrow[i] = wide_to_narrow(text[i]);
    narrow[length] = 0;
    return narrow;
}

UString UString::concat(const UString& other) const {
    UString result(*this);
    result.append(other.text);
    return result;
}

UString UString::concat_narrow(const char* source) const {
    UString converted(source);
    return concat(converted);
}

UString UString::concat_number(long number) const {
    UString converted;
    converted.assign_number(number);
    return concat(converted);
}

} // namespace kolbrin
