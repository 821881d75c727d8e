// The library's entry routine and its load-time and unload-time steps.

#include "platform/com/com.h"
#include "platform/win32/registry.h"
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

// Runs when the library is loaded and unloaded: the log opens first, then the process attach;
// at unload the detach runs while the log is still open.
struct library_lifetime {
    library_lifetime() {
        log_open("Kolbrin.log");
        DllEntryPoint(nullptr, DLL_PROCESS_ATTACH, nullptr);
        // The device settings live in the registry: a damaged key file is worth a line of the log.
        tvx::win32::set_registry_diagnostics([](const std::string& line) { log_message(line.c_str()); });
    }
    ~library_lifetime() {
        tvx::win32::set_registry_diagnostics(nullptr);
        DllEntryPoint(nullptr, DLL_PROCESS_DETACH, nullptr);
        log_close();
    }
};

library_lifetime lifetime;

} // namespace
} // namespace kolbrin
