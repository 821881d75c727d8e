#pragma once
// A growable wide-character (UTF-16) string that hands out narrow code page 1251 copies of itself.
//
// Invariant: when text is not null, capacity > length and text[length] is 0. An empty string may
// have no buffer at all.

#include "platform/win32/types.h"

#include <cstdint>

class string_t {
public:
    string_t();
    ~string_t();
    string_t(const string_t& other);
    string_t(string_t&& other) noexcept;
    string_t& operator=(const string_t& other);
    string_t& operator=(string_t&& other) noexcept;

    // Frees the text and the narrow copy; all fields become zero.
    void clear();

    // Makes the length n and returns the buffer. Below the capacity the text before n stays;
    // from the capacity on, the string is cleared and a buffer of n + 16 is made, whose first n
    // characters are undefined until the caller writes them.
    WCHAR* set_length(std::int32_t n);

    // Copies the other string's text; assigning a string to itself changes nothing.
    void assign(const string_t& other);
    // Sets the text from a zero-terminated code page 1251 text; null or "" clears the string.
    void assign_narrow(const char* narrow_text);
    // Appends a zero-terminated wide text, keeping the current text; null or "" changes nothing.
    void append(const WCHAR* wide_text);

    // A zero-terminated code page 1251 copy of the text, one byte per character; characters the
    // code page lacks become '?'. Valid until the next c_str, clear, growing set_length or
    // destruction. An empty string gives a shared "" that must not be written.
    const char* c_str();

    // A new string: this one followed by the argument; this one is unchanged.
    string_t concat(const string_t& other) const;
    string_t concat_wide(const WCHAR* wide_text) const;
    string_t concat_narrow(const char* narrow_text) const;

    char* narrow = nullptr;    // owned: the last copy handed out by c_str
    std::int32_t capacity = 0; // room of text in characters, terminator included
    std::int32_t length = 0;   // characters, terminator excluded
    WCHAR* text = nullptr;     // owned
};
