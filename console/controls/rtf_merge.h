#pragma once
// The report generator's data side: data records merged into a prepared template, the report text
// handed on in pieces as it is finished.
//
// A band record repeats its band's section (filled with the record's fields) once per record; a free
// field fills its placeholder wherever it already stands in the text gathered since the last band
// record, moving the template up to the placeholder there first. Text between band sections reaches
// the report at the end unless a free field moves it. Placeholders nobody filled and the band
// sections themselves are left out of the report.

#include "console/controls/rtf_template.h"

#include <functional>
#include <string>
#include <string_view>

namespace tvx::controls::rtf {

// Takes the first field ("|n:NAME:value") off record. band is the record's second character as a
// digit (0 when it is none); key is the placeholder the field fills (code 11, NAME, code 11), or empty
// when record holds no further field; value is the field's value up to the next field with the same
// prefix, ready for the report: without the characters that would act as band markers or placeholder
// delimiters, RTF-escaped in an RTF report, its "|EOL:" and "|EOP:" turned into line and page breaks.
void ParseDataLine(std::string_view& record, std::string& key, std::string& value, int& band,
                   const prepared_template& report);

class report_merge {
public:
    // Gets each finished piece of the report (at most 4096 bytes); false when it could not be written.
    using writer = std::function<bool(std::string_view piece)>;

    report_merge(prepared_template prepared, writer write);

    // Whether the data lines from here on are in code page 866 ("|DOS:" seen and no "|WIN:" since).
    bool oem_input() const { return oem_; }
    // One data record, its newline taken off. Throws VoziZIV_interface::VoziZIV_Error for a band
    // number the template cannot have, or when the report text could not be written.
    void record(std::string_view record);
    // Hands on the rest of the template; false when any piece could not be written.
    bool finish();

private:
    void free_field(const std::string& key, const std::string& value);
    bool band_record(int band, std::string_view record, std::string key, std::string value);
    void move_template_to(std::size_t end);
    void flush();

    prepared_template prepared_;
    writer write_;
    std::string band_markers_;
    // The band markers and the placeholder delimiter.
    std::string markers_;
    std::size_t rest_ = 0;
    std::string pending_;
    int previous_band_ = 0;
    bool oem_ = false;
    bool write_failed_ = false;
};

} // namespace tvx::controls::rtf
