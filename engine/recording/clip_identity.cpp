/*
 * Builds and checks the identity chunk. make_clip_identity checks the name and the thumbnail's
 * trailer, lays out the fixed header, appends the thumbnail and stores a CRC. parse_clip_identity
 * checks the magic, the sizes and the CRC, then applies the name and trailer rules again.
 */
#include "engine/recording/clip_identity.h"

#include "engine/core/crc32.h"
#include "engine/recording/thumbnail_trailer.h"

#include <algorithm>
#include <cstring>

namespace tvx::recording {

namespace {

// The header's field offsets: the name at 8, the size at 40 and the CRC at 44.
constexpr std::size_t magic_size = sizeof identity_magic - 1;
constexpr std::size_t name_at = magic_size;
constexpr std::size_t size_at = name_at + identity_name_size;
constexpr std::size_t crc_at = size_at + 4;
constexpr std::size_t stamp_digits = 15; // "YYYYMMDD_HHMMSS"
constexpr std::size_t stamp_separator = 8;
constexpr std::size_t max_suffix_digits = 9;

bool all_digits(const std::string& text, std::size_t from, std::size_t to) {
    return std::all_of(text.begin() + long(from), text.begin() + long(to),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The trailer is the last thumbnail_trailer_size bytes of the file. A shorter file, or one whose
// trailer parse_thumbnail_trailer refuses, has no record.
std::optional<cliprecord_t> trailer_record(const std::vector<BYTE>& thumbnail_file) {
    if (thumbnail_file.size() < thumbnail_trailer_size) return std::nullopt;
    BYTE trailer[thumbnail_trailer_size];
    std::memcpy(trailer, thumbnail_file.data() + thumbnail_file.size() - sizeof trailer, sizeof trailer);
    cliprecord_t record{};
    if (!parse_thumbnail_trailer(trailer, record)) return std::nullopt;
    return record;
}

// Copied through memcpy, so unaligned chunk data is read without a pointer cast, in the host's
// byte order.
DWORD get32(const BYTE* p) {
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}

void put32(BYTE* p, DWORD v) {
    std::memcpy(p, &v, 4);
}

} // namespace

bool is_clip_name(const std::string& name) {
    // Fifteen characters: eight digits, '_' at index 8, then six digits. After them comes either
    // the end or '_' with one to nine digits; a 17-character name has a suffix of 17 - 15 - 1 = 1
    // digit.
    if (name.size() < stamp_digits || name[stamp_separator] != '_') return false;
    if (!all_digits(name, 0, stamp_separator) || !all_digits(name, stamp_separator + 1, stamp_digits))
        return false;
    if (name.size() == stamp_digits) return true;
    const std::size_t suffix = name.size() - stamp_digits - 1;
    return name[stamp_digits] == '_' && suffix >= 1 && suffix <= max_suffix_digits &&
           all_digits(name, stamp_digits + 1, name.size());
}

std::vector<BYTE> make_clip_identity(const std::string& name, const std::vector<BYTE>& thumbnail_file) {
    // Names of 32 characters or more are refused, so the zero-padded name field always ends in at
    // least one zero byte.
    if (!is_clip_name(name) || name.size() >= identity_name_size ||
        thumbnail_file.size() > max_identity_thumbnail || !trailer_record(thumbnail_file))
        return {};
    std::vector<BYTE> data(identity_header_size, 0);
    std::memcpy(data.data(), identity_magic, magic_size);
    std::memcpy(data.data() + name_at, name.data(), name.size());
    put32(data.data() + size_at, DWORD(thumbnail_file.size()));
    data.insert(data.end(), thumbnail_file.begin(), thumbnail_file.end());
    const crc32_t crc;
    // The CRC covers the name and size fields (bytes 8 to 43) and then the thumbnail; the magic
    // and the CRC field itself are left out.
    DWORD sum = crc.compute(data.data() + name_at, crc_at - name_at);
    sum = crc.update(sum, data.data() + identity_header_size, thumbnail_file.size());
    put32(data.data() + crc_at, sum);
    return data;
}

std::optional<clip_identity> parse_clip_identity(const BYTE* data, std::size_t size) {
    if (!data || size < identity_header_size || std::memcmp(data, identity_magic, magic_size) != 0)
        return std::nullopt;
    const DWORD thumbnail_size = get32(data + size_at);
    // The subtraction cannot wrap, since size is at least the header size here; bytes after the
    // thumbnail are allowed.
    if (thumbnail_size > max_identity_thumbnail || thumbnail_size > size - identity_header_size)
        return std::nullopt;
    const crc32_t crc;
    DWORD sum = crc.compute(data + name_at, crc_at - name_at);
    sum = crc.update(sum, data + identity_header_size, thumbnail_size);
    if (sum != get32(data + crc_at)) return std::nullopt;
    const char* name = reinterpret_cast<const char*>(data + name_at);
    clip_identity identity;
    identity.name.assign(name, strnlen(name, identity_name_size));
    identity.thumbnail_file.assign(data + identity_header_size, data + identity_header_size + thumbnail_size);
    const auto record = trailer_record(identity.thumbnail_file);
    // A matching CRC only shows that the bytes are as written, so the name and the trailer still
    // have to pass the same rules as in make_clip_identity.
    if (!record || !is_clip_name(identity.name) || identity.name.size() >= identity_name_size)
        return std::nullopt;
    identity.record = *record;
    return identity;
}

} // namespace tvx::recording
