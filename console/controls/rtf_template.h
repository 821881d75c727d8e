#pragma once
// The report generator's template side: the kind of a template, the substitution of its font
// character set and the field pass that turns it into a prepared template.
//
// A prepared template is plain text with placeholders (code 11, a field name, code 11) and band
// sections (a text between two characters whose code is the band number, 1 to band limit - 1).

#include "platform/win32/types.h"

#include <functional>
#include <string>

namespace tvx::controls::rtf {

inline constexpr char placeholder_delimiter = '\v';

enum class template_kind { rtf, text };

struct prepared_template {
    std::string text;
    template_kind kind = template_kind::text;
    // Band numbers below it are valid in data records: 9 for RTF, 8 for text.
    int band_limit = 8;
};

struct field_environment {
    std::function<void(SYSTEMTIME&)> local_time;
    // Gets the text of each "FONT=" field (after "FONT=").
    std::function<void(const std::string& font_file)> font;
};

// The band number a field name stands for, or 0 when the name is no band field of a template with
// this band limit: "Dn..." and "nD"-like names, n from 1 to band_limit - 1.
int band_of_field(const std::string& name, int band_limit);

// The field name of a field text: letters, digits and "_" stay, "{" or "\" drops the text up to the
// field's first space (or its first "}"), anything else goes. A text holding "\'" stays whole.
std::string field_name(const std::string& field_text);

// Prepares a template as read from its file. Throws VoziZIV_interface::VoziZIV_Error (the structure
// message) for a field without its closing marker.
prepared_template prepare_template(std::string text, const field_environment& environment);

} // namespace tvx::controls::rtf
