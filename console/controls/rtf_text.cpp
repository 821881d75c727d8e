// The report generator's text replacements. Each is one pass from left to right, so a value that
// holds its own key is inserted once, and the cost stays linear in the text.

#include "console/controls/rtf_report.h"

void ReplaceAllText(std::string& text, const std::string& key, const std::string& value) {
    if (key.empty()) return;
    std::size_t found = text.find(key);
    if (found == std::string::npos) return;
    std::string out;
    out.reserve(text.size() + value.size());
    std::size_t from = 0;
    for (; found != std::string::npos; found = text.find(key, from)) {
        out.append(text, from, found - from);
        out += value;
        from = found + key.size();
    }
    out.append(text, from);
    text.swap(out);
}

void ReplaceCharWithText(char c, const std::string& replacement, std::string& text) {
    ReplaceAllText(text, std::string(1, c), replacement);
}
