/*
 * Keeps the lines in one vector and checks each index before touching an element, raising
 * Exception with the offending index. Every method that alters the list calls OnChange once
 * afterwards; Clear calls it only when something was removed.
 */
#include "platform/vcl/string_list.h"

#include "platform/vcl/sysutils.h"

void TStrings::check(int index) const {
    if (index < 0 || index >= Count())
        throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TStrings::Strings(int index) const {
    check(index);
    return items_[static_cast<std::size_t>(index)];
}

void TStrings::SetStrings(int index, const std::string& s) {
    check(index);
    items_[static_cast<std::size_t>(index)] = s;
    changed();
}

int TStrings::Add(const std::string& s) {
    items_.push_back(s);
    changed();
    return Count() - 1;
}

void TStrings::Insert(int index, const std::string& s) {
    // Unlike the other index checks, Count itself is allowed here, so Insert(Count(), s) appends.
    if (index < 0 || index > Count())
        throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    items_.insert(items_.begin() + index, s);
    changed();
}

void TStrings::Delete(int index) {
    check(index);
    items_.erase(items_.begin() + index);
    changed();
}

void TStrings::Clear() {
    if (items_.empty()) return;
    items_.clear();
    changed();
}

int TStrings::IndexOf(const std::string& s) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<std::size_t>(i)] == s) return i;
    return -1;
}

void TStrings::Assign(const TStrings& other) {
    items_ = other.items_;
    changed();
}

std::string TStrings::Text() const {
    std::string t;
    for (const std::string& s : items_)
        t += s + "\r\n";
    return t;
}

void TStrings::SetText(const std::string& text) {
    items_.clear();
    std::string line;
    // A CR LF pair ends one line, and a lone CR or LF ends one line each, so "a\r\n\r\nb" gives
    // "a", "", "b".
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\r' || ch == '\n') {
            items_.push_back(line);
            line.clear();
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += ch;
        }
    }
    // A final break adds no empty last line, so the output of Text reads back into the same lines.
    if (!line.empty()) items_.push_back(line);
    changed();
}
