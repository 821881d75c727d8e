#pragma once
// The report file of a build, written whole or not at all: the text goes to a new file beside the
// report (in text mode), which takes the report's name only when the build commits it. Until then
// an existing report stays as it was; an uncommitted file is removed when the object goes.

#include "platform/win32/text_file.h"

#include <memory>
#include <string>
#include <string_view>

namespace tvx::controls::rtf {

class report_file {
public:
    // Null when the report cannot be written: its folder is missing or closed to us, or its name is
    // a folder or a file we may not write.
    static std::unique_ptr<report_file> create(const std::string& report_path);
    ~report_file();
    report_file(const report_file&) = delete;
    report_file& operator=(const report_file&) = delete;

    // False once any write has failed.
    bool write(std::string_view text);
    // Closes the new file (its text on the disk) and gives it the report's name; false when any of
    // it fails, and then the old report is left as it was.
    bool commit();

private:
    report_file(std::string target, std::string partial, std::unique_ptr<tvx::win32::text_file> file);

    std::string target_;  // the report, as the file system names it
    std::string partial_; // the new file beside it
    std::unique_ptr<tvx::win32::text_file> file_;
    bool committed_ = false;
};

} // namespace tvx::controls::rtf
