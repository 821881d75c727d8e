// Bytes as the Motion JPEG codec's state: as its settings file "mjpg.state" read by every new instance,
// and as a state handed to an instance (the codec-state file of the codec dialog). Only a whole state of
// this codec with a quality of 1 to 100 is taken; anything else leaves the default or the quality before,
// and a settings file that gives none is reported once.

#include "platform/vfw/icm.h"
#include "platform/vfw/mjpg_settings.h"
#include "platform/win32/report.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

std::string folders[2];
int turn = 0;
int reports = 0; // lines about the settings file

void check(bool condition) {
    if (!condition) __builtin_trap();
}

DWORD quality_of(HIC hic) {
    tvx::vfw::mjpg_state s{};
    check(ICSendMessage(hic, ICM_GETSTATE, reinterpret_cast<DWORD_PTR>(&s), sizeof(s)) == LRESULT(sizeof(s)));
    check(tvx::vfw::valid_mjpg_state(&s, sizeof(s)));
    return s.quality;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (auto& folder : folders) {
        folder = "/tmp/tarvex-fuzz-mjpg-XXXXXX";
        if (!mkdtemp(folder.data())) std::abort();
        std::filesystem::create_directories(folder + "/tarvex/codecs");
    }
    // A file that gives no quality is reported, off standard error here.
    tvx::win32::set_report_sink([](const tvx::win32::report_line& line) { reports += line.who == "mjpg"; });
    std::atexit([] {
        std::error_code ignored;
        for (const auto& folder : folders)
            std::filesystem::remove_all(folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The saved quality is read once per settings path: each input takes the other folder.
    turn ^= 1;
    setenv("XDG_CONFIG_HOME", folders[turn].c_str(), 1);
    const std::string path = tvx::vfw::mjpg_settings_path();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size)) std::abort();
    std::fclose(f);

    const bool valid = tvx::vfw::valid_mjpg_state(data, size);
    DWORD given = 0;
    if (size >= sizeof(tvx::vfw::mjpg_state)) std::memcpy(&given, data + 8, sizeof given);
    const DWORD from_file = valid ? given : DWORD(tvx::vfw::mjpg_default_quality);

    reports = 0;
    HIC hic = ICOpen(ICTYPE_VIDEO, MAKEFOURCC('M', 'J', 'P', 'G'), ICMODE_QUERY);
    check(hic != nullptr);
    check(quality_of(hic) == from_file);
    check(reports == (valid ? 0 : 1));
    const LRESULT taken = ICSendMessage(hic, ICM_SETSTATE, reinterpret_cast<DWORD_PTR>(data), size);
    check(taken == (valid ? LRESULT(sizeof(tvx::vfw::mjpg_state)) : 0));
    check(quality_of(hic) == from_file);
    ICClose(hic);
    return 0;
}
