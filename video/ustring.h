#pragma once
// UString: a wide (UTF-16) string that hands out a narrow code page 1251 copy of itself on
// demand. An empty string usually holds no buffer; every assignment of an empty or null text
// clears it. The narrow copy from c_str() stays valid until the next c_str(), clear(), a
// growing set_length() or destruction.

#include <cstdint>

namespace kolbrin {

class UString {
public:
    UString() = default;
    UString(const UString& other);
    UString(UString&& other) noexcept;
    explicit UString(const char16_t* wide) { assign_wide(wide); }
    explicit UString(const char* narrow) { assign_narrow(narrow); }
    ~UString() { clear(); }

    UString& operator=(const UString& other) { return assign(other); }
    UString& operator=(UString&& other) noexcept;

    void clear();
    // Sets the length to n; see the contract above for when the text is kept.
    char16_t* set_length(std::int32_t n);

    UString& assign(const UString& other);
    UString& assign_wide(const char16_t* wide);
    UString& assign_narrow(const char* narrow);
    UString& assign_number(long number);
    UString& assign_number(int number) { return assign_number(long(number)); }

    bool equals(const UString& other) const;
    // True for the same pointer (two nulls included) or equal characters.
    bool equals(const char16_t* wide) const;

    UString& append(const char16_t* wide);

    // The narrow copy, or null for an empty string.
    const char* c_str();

    UString concat(const UString& other) const;
    UString concat_narrow(const char* narrow) const;
    UString concat_number(long number) const;
    UString concat_number(int number) const { return concat_number(long(number)); }

    const char16_t* wide() const { return text; }
    std::int32_t size() const { return length; }
    std::int32_t room() const { return capacity; }

private:
    char* narrow = nullptr;
    std::int32_t capacity = 0;
    std::int32_t length = 0;
    char16_t* text = nullptr;
};

// Length of a zero-terminated wide text, 0 for null.
std::int32_t wide_length(const char16_t* wide);

} // namespace kolbrin
