// Any bytes as the temporary clip a program left behind: reading it must stay inside the file and
// never crash; what it finds must be consistent with the bytes; and a file it completes must read
// back as whole, with the same frames and the same identity; one it refuses to complete keeps its bytes.

#include "engine/recording/clip_recovery.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string folder;
std::string clip_path;

void check(bool condition) {
    if (!condition) std::abort();
}

DWORD get32(const std::uint8_t* data, std::uint64_t at) {
    DWORD v;
    std::memcpy(&v, data + at, 4);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = "/tmp/tarvex-fuzz-temporary-clip-XXXXXX";
    if (!mkdtemp(folder.data())) std::abort();
    clip_path = folder + "/~temporary.avi";
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tvx::recording;
    FILE* f = std::fopen(clip_path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size)) std::abort();
    std::fclose(f);

    const temporary_clip_layout layout = read_temporary_clip(clip_path.c_str());
    check(layout.size == size);
    check(layout.end_at <= size);
    for (const avi_chunk& c : layout.chunks) {
        // Every chunk found is whole and is what it says.
        check(c.offset + 8 + c.size <= size);
        check(get32(data, c.offset) == layout.stream_chunk && get32(data, c.offset + 4) == c.size);
    }
    if (!layout.avi) check(layout.chunks.empty() && !layout.identity);
    if (layout.identity) check(is_clip_name(layout.identity->name));

    if (!layout.avi || layout.end == temporary_clip_layout::ending::unreadable || layout.frames() == 0)
        return 0;
    const repair_result repair = repair_temporary_clip(clip_path.c_str(), layout);
    if (repair == repair_result::refused) {
        // Refused before its first write: the file is as it was.
        check(std::filesystem::file_size(clip_path) == size);
        std::vector<std::uint8_t> now(size);
        FILE* back = std::fopen(clip_path.c_str(), "rb");
        check(back && std::fread(now.data(), 1, size, back) == size);
        std::fclose(back);
        check(size == 0 || std::memcmp(now.data(), data, size) == 0);
        return 0;
    }
    check(repair == repair_result::completed);
    const temporary_clip_layout repaired = read_temporary_clip(clip_path.c_str());
    check(repaired.avi && repaired.end == temporary_clip_layout::ending::whole);
    check(repaired.frames() == layout.frames());
    check(repaired.identity.has_value() == layout.identity.has_value());
    if (layout.identity) check(repaired.identity->name == layout.identity->name);
    return 0;
}
