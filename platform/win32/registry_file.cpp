/*
 * Turns a registry key into the bytes of its file and back, and derives that file's name from the
 * key's path. format_key_file writes the fields with put_text and put_u32, and parse_key_file
 * reads them back through reader. The parser refuses any file that breaks a limit or leaves bytes
 * over. file_name folds the normal path with lower before escaping it, so paths that differ only
 * in the case of their letters share one file.
 */
#include "platform/win32/registry_file.h"

#include "platform/win32/codepage.h"

#include <cstring>

namespace tvx::win32::registry_store {
namespace {

constexpr std::string_view magic = "TVXREG1\n";
// Room for the hash and ".key" within the 255 bytes a file name may take.
constexpr std::size_t max_plain_name = 200;

// Writes the low 32 bits of v, least significant byte first: 0x01020304 becomes the bytes 04 03 02
// 01.
void put_u32(std::string& out, std::size_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

void put_text(std::string& out, std::string_view text) {
    put_u32(out, text.size());
    out.append(text);
}

// Reads the file's fields in order; any read past the end or past a limit fails the whole file.
class reader {
public:
    explicit reader(std::string_view bytes) : rest(bytes) {}

    std::optional<DWORD> u32() {
        if (rest.size() < 4) return std::nullopt;
        DWORD v = 0;
        for (int i = 0; i < 4; ++i)
            v |= DWORD(static_cast<unsigned char>(rest[std::size_t(i)])) << (8 * i);
        rest.remove_prefix(4);
        return v;
    }

    std::optional<std::string> text(std::size_t limit) {
        auto n = u32();
        // The length is checked against the field's limit and against what is left, so a damaged
        // length never reads past the input.
        if (!n || *n > limit || *n > rest.size()) return std::nullopt;
        std::string t(rest.substr(0, *n));
        rest.remove_prefix(*n);
        return t;
    }

    bool skip(std::string_view expected) {
        if (rest.substr(0, expected.size()) != expected) return false;
        rest.remove_prefix(expected.size());
        return true;
    }

    bool done() const { return rest.empty(); }

private:
    std::string_view rest;
};

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = char(cp1251_lower(static_cast<unsigned char>(c)));
    return out;
}

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t h = 1469598103934665603ull;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

std::optional<key_file> parse_key_file(std::string_view bytes) {
    // The total size is checked first, so an oversized input is refused before any field is read.
    if (bytes.size() > max_file_bytes) return std::nullopt;
    reader r(bytes);
    key_file key;
    if (!r.skip(magic)) return std::nullopt;
    auto path = r.text(max_name_bytes);
    auto count = r.u32();
    // The count is bounded before the loop, so a damaged count cannot make it read more than
    // max_values values.
    if (!path || !count || *count > max_values) return std::nullopt;
    key.path = std::move(*path);
    for (DWORD i = 0; i < *count; ++i) {
        auto name = r.text(max_name_bytes);
        auto type = r.u32();
        auto data = r.text(max_data_bytes);
        if (!name || !type || !data) return std::nullopt;
        key.values.push_back({std::move(*name), *type, std::move(*data)});
    }
    // Bytes left after the last value mean the input is not a whole key file.
    if (!r.done()) return std::nullopt;
    return key;
}

std::string format_key_file(const key_file& key) {
    std::string out(magic);
    put_text(out, key.path);
    put_u32(out, key.values.size());
    for (const value& v : key.values) {
        put_text(out, v.name);
        put_u32(out, v.type);
        put_text(out, v.data);
    }
    return out;
}

std::string normal_path(std::string_view path) {
    std::string out;
    // Example: "\A\\B\" gives "A\B", because the leading, doubled and trailing separators yield
    // empty parts that are skipped.
    while (!path.empty()) {
        std::size_t cut = path.find('\\');
        std::string_view part = path.substr(0, cut);
        if (!part.empty()) {
            if (!out.empty()) out.push_back('\\');
            out.append(part);
        }
        if (cut == std::string_view::npos) break;
        path.remove_prefix(cut + 1);
    }
    return out;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && lower(a) == lower(b);
}

std::string file_name(std::string_view normal) {
    static const char hex[] = "0123456789ABCDEF";
    const std::string folded = lower(normal);
    std::string name;
    for (char c : folded) {
        auto b = static_cast<unsigned char>(c);
        // Example: "Software\Tv" becomes "software%5Ctv". A '%' or '~' in a path is escaped as
        // well.
        if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_' || b == '-') {
            name.push_back(c);
        } else {
            name.push_back('%');
            name.push_back(hex[b >> 4]);
            name.push_back(hex[b & 15]);
        }
    }
    // The root key: no escape gives a lone "%". (Appended, not assigned: g++ 12 takes an assignment after
    // the appends above for an overlapping copy and warns, -Wrestrict, in optimised builds.)
    if (name.empty()) name.push_back('%');
    if (name.size() > max_plain_name) {
        // The hash covers the whole folded path, so long paths that share their first 200 bytes
        // still get different names unless their hashes collide. Such a name is 200 bytes, '~' and
        // 16 hex digits, then ".key", and is longer than any name made without the hash.
        const std::uint64_t h = fnv1a(folded);
        name.resize(max_plain_name);
        name.push_back('~');
        for (int i = 15; i >= 0; --i)
            name.push_back(hex[(h >> (4 * i)) & 15]);
    }
    return name + ".key";
}

} // namespace tvx::win32::registry_store
