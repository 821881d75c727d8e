// Registry key files are read back from the disk, where anything may have happened to them: any bytes
// must read as a key file or as a damaged one, and a key file that reads must write back the same.

#include "platform/win32/registry.h"
#include "platform/win32/registry_file.h"
#include "platform/win32/report.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace store = tvx::win32::registry_store;

const std::string key_path = "System\\CaptureDevices\\1:USB Video";

// A registry folder of this process's own, holding the one key file the input becomes.
const std::string& key_file() {
    static const std::string file = [] {
        char pattern[] = "/tmp/tarvex-fuzz-registry-XXXXXX";
        static const std::string root = ::mkdtemp(pattern);
        std::atexit([] { std::filesystem::remove_all(root); });
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, key_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr);
        RegCloseKey(key);
        tvx::win32::set_report_sink([](const tvx::win32::report_line&) {});
        return root + "/tarvex/registry/" + store::file_name(key_path);
    }();
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto key = store::parse_key_file(bytes)) {
        if (store::format_key_file(*key) != bytes) std::abort();
    }

    std::ofstream(key_file(), std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(size));
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) std::abort();
    for (const char* name : {"last", "switcher", "BRIGHTNESS", ""}) {
        BYTE value[128];
        DWORD type = 0, length = sizeof value;
        RegQueryValueExA(key, name, nullptr, &type, value, &length);
    }
    RegCloseKey(key);
    return 0;
}
