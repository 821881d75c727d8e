// Bytes as the file "deinterlace.bin" that the capture object loads into its deinterlace filter: a load
// always succeeds (what the filter refuses leaves its state), and the state saved after it loads back to
// itself, byte for byte.

#include "platform/dshow/registry.h"
#include "platform/dshow/test_signal.h"
#include "platform/win32/regular_file.h"
#include "video/cvideo.h"
#include "video/log.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string folder;
std::string input_path, saved_path, again_path;
CVIDEO* video = nullptr;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

std::vector<char> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Four saves an input: what reaches the disk when does not matter to the checks.
    tvx::win32::set_disk_flush(false);
    folder = "/tmp/tarvex-fuzz-deinterlace-XXXXXX";
    if (!mkdtemp(folder.data())) std::abort();
    input_path = folder + "/deinterlace.bin";
    saved_path = folder + "/saved.bin";
    again_path = folder + "/again.bin";
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    if (!kolbrin::reopen_log((folder + "/Kolbrin.log").c_str())) std::abort();
    // One capture object on the built-in test signal for the whole run, deinterlacing, not running.
    tvx::dshow::list_system_devices(false, true);
    video = CVIDEO::create();
    video->SetDeinterlaceMode(true);
    if (!video->open(nullptr) || !video->GetDeinterlaceMode()) std::abort();
    std::atexit([] {
        CVIDEO::release(video);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(input_path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size)) std::abort();
    std::fclose(f);

    check(video->LoadFilterConfig(input_path.c_str()));
    check(video->SaveFilterConfig(saved_path.c_str()));
    check(video->LoadFilterConfig(saved_path.c_str()));
    check(video->SaveFilterConfig(again_path.c_str()));
    check(file_bytes(saved_path) == file_bytes(again_path));
    return 0;
}
