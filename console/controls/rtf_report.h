#pragma once
// CRTFReport: builds a report file from a template and a data file.
//
// The template is an RTF document (it begins with "{\rtf") or a plain text. Fields stand between two
// field markers ("#" unless a field "@c" makes c the marker): DATE, TIME and EOP are replaced at once;
// D1..D8 (1D..8D) open and close band sections (D1..D7 in a text template); any other name is a
// placeholder for the data. "FONT=file" also registers the font file for this program, when that file
// lies in the template's folder. The data file holds one record a line: "|n:NAME:value" fields (n = 0
// a free field, else the band whose section the record repeats), comments ("#..."), and the switches
// "|DOS:" and "|WIN:" that turn the conversion of the following lines from code page 866 on and off.
// Values are RTF-escaped in an RTF report; "|EOL:" and "|EOP:" in a value break the line or the page.
//
// A report is written whole or not at all: it is built beside the report file and takes its name only
// when it is complete, so a failed build leaves an existing report as it was. Every failure throws
// VoziZIV_interface::VoziZIV_Error with a code page 1251 message. Builds keep their working state to
// themselves, so they may run on several threads at once.

#include "platform/vcl/component.h"
#include "platform/win32/types.h"

#include <functional>
#include <string>

namespace VoziZIV_interface {

// Thrown by value; msg points to a constant text that lives as long as the program.
struct VoziZIV_Error {
    const char* msg;
};

} // namespace VoziZIV_interface

class CRTFReport : public TComponent {
public:
    explicit CRTFReport(TComponent* AOwner);
    ~CRTFReport() override;

    // Builds the report (file names are program paths); returns once it is written completely.
    void Create(const std::string& data_file, const std::string& template_file,
                const std::string& report_file);
    // Whether the last build could not open its report file; cleared by every Create.
    bool errors() const;
};

// Called with the line counter after each data record is read; a non-zero result stops the build.
using TReportProgress = std::function<int(int line)>;

// One build: line_counter starts at 0 and counts the data file's records; progress may be empty.
void BuildReport(const std::string& data_file, const std::string& template_file,
                 const std::string& report_file, int& line_counter, const TReportProgress& progress);

// Every occurrence of key in text present before the call is replaced by value, left to right; the
// inserted values are not searched again. An empty key replaces nothing.
void ReplaceAllText(std::string& text, const std::string& key, const std::string& value);
// Every occurrence of c in text is replaced by replacement, each exactly once.
void ReplaceCharWithText(char c, const std::string& replacement, std::string& text);

namespace tvx::controls {

// What a build takes from its surroundings; tests put in their own.
struct report_environment {
    std::function<void(SYSTEMTIME&)> local_time;
    // Registers a font file (a program path) for this program; the result is not looked at.
    std::function<int(LPCSTR)> add_font;
};

// The environment of builds started later; returns the one it replaces.
report_environment set_report_environment(report_environment environment);

} // namespace tvx::controls

namespace Rtfreport {
// Registers CRTFReport on the palette page "Plus".
void Register();
} // namespace Rtfreport
