#include "console/controls/rtf_report.h"

#include "console/controls/rtf_merge.h"
#include "console/controls/rtf_messages.h"
#include "console/controls/rtf_report_file.h"
#include "console/controls/rtf_template.h"
#include "platform/vcl/fonts.h"
#include "platform/win32/localtime.h"
#include "platform/win32/oem.h"
#include "platform/win32/paths.h"
#include "platform/win32/text_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

namespace {

namespace fs = std::filesystem;
using tvx::controls::report_environment;
using tvx::win32::text_file;

constexpr std::size_t template_block = 4096;
constexpr std::size_t data_piece = 4095;

std::atomic<bool> report_open_failed{false};

std::mutex environment_lock;

report_environment& environment() {
    static report_environment e{[](SYSTEMTIME& t) { GetLocalTime(&t); },
                                [](LPCSTR file) { return AddFontResourceA(file); }};
    return e;
}

report_environment current_environment() {
    std::lock_guard lock(environment_lock);
    return environment();
}

// The whole template; each block read counts up to its first zero byte.
std::string read_template(text_file& file) {
    std::string text;
    char block[template_block];
    while (const std::size_t got = file.read(block, sizeof block))
        text.append(block, strnlen(block, got));
    return text;
}

// One data record without its newline, converted from code page 866 when oem is on; false when the
// file has nothing more. A zero byte ends the text of the piece it is in.
bool read_record(text_file& data, bool oem, std::string& record) {
    record.clear();
    char piece[data_piece + 1];
    for (bool any = false;; any = true) {
        const std::size_t got = data.read_line(piece, data_piece);
        if (got == 0) return any;
        const bool line_end = piece[got - 1] == '\n';
        piece[line_end ? got - 1 : got] = '\0';
        if (oem) OemToCharA(piece, piece);
        record += piece;
        if (line_end) return true;
    }
}

// The program path of the font file a "FONT=" field names, when that file lies in the template's
// folder (or below it): the template chooses among the fonts it brings, never any other file.
std::optional<std::string> font_beside_template(const std::string& font, const fs::path& template_folder) {
    const std::string name = tvx::win32::native_path(font);
    if (name.empty() || name.front() == '/') return std::nullopt;
    std::error_code error;
    const fs::path folder = fs::canonical(template_folder, error);
    if (error) return std::nullopt;
    const fs::path file = fs::canonical(folder / name, error);
    if (error || !fs::is_regular_file(file, error)) return std::nullopt;
    if (std::mismatch(folder.begin(), folder.end(), file.begin(), file.end()).first != folder.end())
        return std::nullopt;
    return tvx::win32::program_path(file.string());
}

struct build_files {
    std::unique_ptr<text_file> data;
    std::unique_ptr<tvx::controls::rtf::report_file> report;
};

// The end of a build whose report is open: both files closed, the report given its name only after a
// complete build; a message (or a failing commit) is thrown. A build that ends by an exception on the
// way closes its files as they go and leaves the old report as it was.
void CloseAndRaise(build_files& files, const char* message) {
    files.data.reset();
    if (!message && !files.report->commit()) message = tvx::controls::rtf::write_failed_message();
    files.report.reset();
    if (message) tvx::controls::rtf::raise(message);
}

} // namespace

CRTFReport::CRTFReport(TComponent* AOwner) : TComponent(AOwner) {}

CRTFReport::~CRTFReport() = default;

void CRTFReport::Create(const std::string& data_file, const std::string& template_file,
                        const std::string& report_file) {
    report_open_failed = false;
    int line_counter = 0;
    BuildReport(data_file, template_file, report_file, line_counter, {});
}

bool CRTFReport::errors() const {
    return report_open_failed;
}

void BuildReport(const std::string& data_file, const std::string& template_file,
                 const std::string& report_file, int& line_counter, const TReportProgress& progress) {
    namespace rtf = tvx::controls::rtf;
    line_counter = 0;
    const report_environment env = current_environment();

    std::string text;
    {
        auto file = text_file::open(template_file, text_file::mode::read);
        if (!file) rtf::raise(rtf::template_not_open_message());
        text = read_template(*file);
    }
    build_files files;
    files.data = text_file::open(data_file, text_file::mode::read);
    if (!files.data) rtf::raise(rtf::data_not_open_message());
    files.report = rtf::report_file::create(report_file);
    if (!files.report) {
        report_open_failed = true;
        rtf::raise(rtf::report_not_open_message());
    }

    const fs::path template_folder = fs::path(tvx::win32::native_path(template_file)).parent_path();
    rtf::field_environment fields;
    fields.local_time = env.local_time;
    fields.font = [&](const std::string& font) {
        const auto file = font_beside_template(font, template_folder.empty() ? "." : template_folder);
        if (file && env.add_font) env.add_font(file->c_str());
    };
    rtf::report_merge merge(rtf::prepare_template(std::move(text), fields),
                            [&](std::string_view piece) { return files.report->write(piece); });

    std::string record;
    while (read_record(*files.data, merge.oem_input(), record)) {
        ++line_counter;
        if (progress && progress(line_counter) != 0) CloseAndRaise(files, rtf::aborted_message());
        merge.record(record);
    }
    CloseAndRaise(files, merge.finish() ? nullptr : rtf::write_failed_message());
}

namespace tvx::controls {

report_environment set_report_environment(report_environment e) {
    std::lock_guard lock(environment_lock);
    std::swap(environment(), e);
    return e;
}

} // namespace tvx::controls

namespace Rtfreport {

void Register() {
    RegisterComponents("Plus", {"CRTFReport"});
}

} // namespace Rtfreport
