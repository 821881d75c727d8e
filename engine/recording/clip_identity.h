#pragma once
// The identity a clip carries from its first frame: its name and its thumbnail file (the JPEG, the
// 36-byte clip record and the record's CRC-32), in a "JUNK" chunk, which every AVI reader skips, as
// the first chunk of the clip's "movi" list, ahead of its frames. A clip found in the temporary file
// after the program ended abnormally is named from it, and its thumbnail written again from it.
//
// The chunk's data, little-endian:
//   offset  size  content
//   0       8     "TVXCLIP1"
//   8       32    the clip's name, code page 1251, padded with zero bytes (at most 31 characters)
//   40      4     n: the size of the thumbnail file that follows
//   44      4     CRC-32 (crc32_t) of bytes 8 to 43 followed by the n bytes
//   48      n     the thumbnail file, byte for byte as it is stored in "clips\thumbnail"

#include "engine/recording/cliprecord.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tvx::recording {

inline constexpr DWORD identity_chunk_id = MAKEFOURCC('J', 'U', 'N', 'K');
inline constexpr char identity_magic[] = "TVXCLIP1";
inline constexpr std::size_t identity_name_size = 32;
inline constexpr std::size_t identity_header_size = 8 + identity_name_size + 4 + 4;
// The largest thumbnail file an identity holds.
inline constexpr std::size_t max_identity_thumbnail = 1 << 20;

struct clip_identity {
    std::string name;
    std::vector<BYTE> thumbnail_file;
    cliprecord_t record{}; // from the thumbnail file's trailer
};

// True for a name as the recorder gives clips: "%04d%02d%02d_%02d%02d%02d", with "_" and a number of
// at most nine digits behind it when the clip had to take a free name.
bool is_clip_name(const std::string& name);

// The chunk's data for a clip; empty when the name is not a clip name or the thumbnail file does not
// end with a valid trailer.
std::vector<BYTE> make_clip_identity(const std::string& name, const std::vector<BYTE>& thumbnail_file);

// The identity in a chunk's data: only when every part is there and sound (magic, a clip name, sizes,
// the CRC and the thumbnail's trailer).
std::optional<clip_identity> parse_clip_identity(const BYTE* data, std::size_t size);

} // namespace tvx::recording
