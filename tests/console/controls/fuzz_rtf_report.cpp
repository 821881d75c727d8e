// The report generator's template and data parsers on any bytes: the first two bytes give the
// template's length (little-endian), the template follows, then the data file. A build may fail
// with its own error only, and a report never holds band markers or placeholder delimiters.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/controls/rtf_merge.h"
#include "console/controls/rtf_report.h"
#include "console/controls/rtf_template.h"
#include "platform/win32/oem.h"

namespace {

namespace rtf = tvx::controls::rtf;

void check_report(const std::string& report, const rtf::prepared_template& prepared) {
    for (char c : report)
        if (c == rtf::placeholder_delimiter || (c >= 1 && c < prepared.band_limit)) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 2 || size > (1 << 20)) return 0;
    const std::size_t template_size = std::min<std::size_t>(bytes[0] | bytes[1] << 8, size - 2);
    const char* text = reinterpret_cast<const char*>(bytes + 2);
    std::string_view data(text + template_size, size - 2 - template_size);

    rtf::field_environment env;
    env.local_time = [](SYSTEMTIME& t) { t = SYSTEMTIME{}; };
    env.font = [](const std::string&) {};
    try {
        rtf::prepared_template prepared = rtf::prepare_template(std::string(text, template_size), env);
        const rtf::prepared_template kept = prepared;
        std::string report;
        rtf::report_merge merge(std::move(prepared), [&](std::string_view piece) {
            report += piece;
            return true;
        });
        while (!data.empty()) {
            const std::size_t end = std::min(data.find('\n'), data.size());
            std::string record(data.substr(0, end));
            data.remove_prefix(std::min(end + 1, data.size()));
            if (merge.oem_input()) OemToCharA(record.c_str(), record.data());
            merge.record(record);
        }
        if (!merge.finish()) __builtin_trap();
        check_report(report, kept);
    } catch (const VoziZIV_interface::VoziZIV_Error&) {
    }
    return 0;
}
