// The library's entry routine and its load-time and unload-time steps.

#include "platform/com/com.h"
#include "platform/win32/report.h"
#include "video/log.h"

namespace kolbrin {

inline constexpr unsigned long DLL_PROCESS_DETACH = 0;
inline constexpr unsigned long DLL_PROCESS_ATTACH = 1;
inline constexpr unsigned long DLL_THREAD_ATTACH = 2;
inline constexpr unsigned long DLL_THREAD_DETACH = 3;

namespace {

int attach_counter = 0;

} // namespace

int DllEntryPoint(void* /*module*/, unsigned long reason, void* /*reserved*/) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        if (attach_counter++ == 0) {
            CoInitialize(nullptr);
            log_message("Kolbrin.dll: CoInitialize()");
        }
        log_message("Kolbrin.dll: DLL_PROCESS_ATTACH");
        break;
    case DLL_PROCESS_DETACH:
        log_message("Kolbrin.dll: DLL_PROCESS_DETACH");
        if (attach_counter == 1) {
            log_message("Kolbrin.dll: CoUninitialize()");
            CoUninitialize();
        } else {
            --attach_counter;
        }
        break;
    default:
        break;
    }
    return 1;
}

namespace {

// The device settings live in the registry: its lines (a damaged key file) go to the log, and so do
// file playback's (frames that cannot be decoded); every other line goes where it went before the
// library was loaded.
tvx::win32::report_sink registry_lines_to_log(tvx::win32::report_sink others) {
    return [others = std::move(others)](const tvx::win32::report_line& line) {
        if (line.who == "registry" || line.who == "file source")
            log_message((line.who + ": " + line.text).c_str());
        else if (others)
            others(line);
        else
            tvx::win32::write_report_to_standard_error(line);
    };
}

// Runs when the library is loaded and unloaded: the log opens first, then the process attach;
// at unload the detach runs while the log is still open.
struct library_lifetime {
    tvx::win32::report_sink before;

    library_lifetime() {
        log_open("Kolbrin.log");
        DllEntryPoint(nullptr, DLL_PROCESS_ATTACH, nullptr);
        // The sink found here takes the other lines, and is put back at unload.
        before = tvx::win32::set_report_sink(nullptr);
        tvx::win32::set_report_sink(registry_lines_to_log(before));
    }
    ~library_lifetime() {
        tvx::win32::set_report_sink(std::move(before));
        DllEntryPoint(nullptr, DLL_PROCESS_DETACH, nullptr);
        log_close();
    }
};

library_lifetime lifetime;

} // namespace
} // namespace kolbrin
