/*
 * Maps "COMn" names to device paths through fixed number ranges per kernel-name prefix, and lists
 * present ports by scanning a sysfs-style directory. One mutex-guarded settings object holds
 * per-number path overrides and the directory root. Both functions look at the overrides first, so
 * an override replaces the mapped device and is listed even when the directory has no matching
 * entry.
 */
#include "platform/win32/comports.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace tvx::win32 {

namespace {

struct family {
    const char* prefix;
    int first_port;
    int count;
};

// Each family covers first_port up to first_port + count - 1, and the ranges run back to back:
// 1..32, 33..144, 145..256.
constexpr family families[] = {{"ttyS", 1, 32}, {"ttyUSB", 33, 112}, {"ttyACM", 145, 112}};

struct port_settings {
    std::mutex lock;
    std::map<int, std::string> overrides;
    std::string root = "/sys/class/tty";
};

port_settings& settings() {
    static port_settings s;
    return s;
}

// "ttyUSB3" -> 36; 0 when the kernel name is outside the map.
int port_number(const std::string& kernel_name) {
    for (const family& f : families) {
        const std::string prefix = f.prefix;
        if (kernel_name.compare(0, prefix.size(), prefix) != 0 || kernel_name.size() == prefix.size())
            continue;
        const std::string digits = kernel_name.substr(prefix.size());
        // Any non-digit or more than three digits rejects the name; an index past the family's
        // count, such as ttyUSB112, falls through to 0.
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            digits.size() > 3)
            continue;
        const int index = std::atoi(digits.c_str());
        // Example: ttyACM5 gives 145 + 5 = 150.
        if (index < f.count) return f.first_port + index;
    }
    return 0;
}

// A built-in port is listed only when the kernel found a UART behind it.
bool present(const std::filesystem::path& entry, const std::string& kernel_name) {
    // Only ttyS entries are checked; their type file must read a nonzero integer, and a missing or
    // unreadable file drops the port.
    if (kernel_name.rfind("ttyS", 0) != 0) return true;
    std::ifstream type(entry / "type");
    int uart = 0;
    return type >> uart && uart != 0;
}

} // namespace

std::string com_port_path(const std::string& name) {
    std::string n = name;
    if (n.rfind("\\\\.\\", 0) == 0) n = n.substr(4);
    // After the optional "\\.\" prefix the name is COM plus one to three digits, hence 4 to 6
    // characters.
    if (n.size() < 4 || n.size() > 6) return {};
    for (int i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(n[i])) != "COM"[i]) return {};
    const std::string digits = n.substr(3);
    // A leading zero is refused, so "COM01" has no path.
    if (digits[0] == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    const int number = std::atoi(digits.c_str());
    if (number < 1 || number > 256) return {};
    {
        port_settings& s = settings();
        std::lock_guard guard(s.lock);
        // The lock covers only the override lookup; the family map is constant and is read without
        // it.
        if (auto it = s.overrides.find(number); it != s.overrides.end()) return it->second;
    }
    for (const family& f : families)
        if (number >= f.first_port && number < f.first_port + f.count)
            return "/dev/" + std::string(f.prefix) + std::to_string(number - f.first_port);
    return {};
}

std::vector<std::string> com_port_names() {
    std::vector<int> numbers;
    std::string root;
    {
        port_settings& s = settings();
        std::lock_guard guard(s.lock);
        for (const auto& [number, path] : s.overrides)
            numbers.push_back(number);
        root = s.root;
    }
    std::error_code error;
    // A missing or unreadable root sets error and yields no entries, so only the overrides are
    // listed.
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        const std::string kernel_name = entry.path().filename().string();
        if (const int number = port_number(kernel_name); number != 0 && present(entry.path(), kernel_name))
            numbers.push_back(number);
    }
    // Sorting, then removing duplicates, merges an override with a directory entry of the same
    // number, so each name appears once.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::vector<std::string> names;
    for (int number : numbers)
        names.push_back("COM" + std::to_string(number));
    return names;
}

void set_com_port_override(int number, const std::string& path) {
    port_settings& s = settings();
    std::lock_guard guard(s.lock);
    if (path.empty())
        s.overrides.erase(number);
    else
        s.overrides[number] = path;
}

void set_serial_device_root(const std::string& sys_class_tty) {
    port_settings& s = settings();
    std::lock_guard guard(s.lock);
    s.root = sys_class_tty;
}

} // namespace tvx::win32
