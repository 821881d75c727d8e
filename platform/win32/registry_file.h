#pragma once
// How the registry keeps a key on the disk: one file per key in one flat folder, named after the key's
// whole path in lower case with every byte outside [a-z0-9_-] escaped as %XX, so that no key name
// (a device name with "\", "/", ".." or ":" among them) can name a path of its own. A path too long
// for a file name keeps its first part and adds a hash of the whole. The file holds the key's path as
// first created and its values:
//   "TVXREG1\n", u32 path length, path bytes, u32 value count,
//   per value: u32 name length, name bytes, u32 type, u32 data length, data bytes
// little-endian, with nothing after the last value. Names are code page 1251.

#include "platform/win32/types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::win32::registry_store {

struct value {
    std::string name;
    DWORD type = 0;
    std::string data;
};

struct key_file {
    std::string path; // components joined by "\", without a leading or trailing one
    std::vector<value> values;
};

// Limits a file must keep to be read (larger ones count as damaged).
inline constexpr std::size_t max_name_bytes = 16383;
inline constexpr std::size_t max_data_bytes = 1u << 20;
inline constexpr std::size_t max_values = 65536;
inline constexpr std::size_t max_file_bytes = 16u << 20;

// The key file's bytes; nothing for bytes that are not a whole key file within the limits.
std::optional<key_file> parse_key_file(std::string_view bytes);
std::string format_key_file(const key_file& key);

// A key path in its normal form: components split on "\", empty ones dropped, joined by "\".
std::string normal_path(std::string_view path);
// Whether two texts are equal without regard to the case of their letters (code page 1251).
bool same_name(std::string_view a, std::string_view b);
// The file name of the key with that normal path.
std::string file_name(std::string_view normal);

} // namespace tvx::win32::registry_store
