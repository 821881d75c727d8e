// The report generator's file side on any bytes: the template and the data file are read from disk
// (whole template, data records line by line), and FONT= fields are looked up against a folder tree
// the target makes: fonts in the template's folder and below it, a font outside it, a link out of it
// and a folder with a font's name. The first two bytes give the template's length (little-endian),
// the template follows, then the data file. A build may fail with its own error only; a font it
// registers is always a regular file inside the template's folder, and a complete build leaves the
// report and no partial file.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/controls/rtf_report.h"

namespace {

namespace fs = std::filesystem;

// The tree, made once for the process.
const fs::path& work() {
    static const fs::path root = [] {
        std::string pattern = (fs::temp_directory_path() / "fuzz_rtf_report_files-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        const fs::path r = pattern;
        fs::create_directories(r / "templates" / "sub");
        fs::create_directories(r / "templates" / "folder.ttf");
        for (const char* font : {"templates/a.ttf", "templates/sub/b.ttf", "outside.ttf"})
            std::ofstream(r / font) << "font";
        fs::create_symlink("../outside.ttf", r / "templates" / "out.ttf");
        fs::create_symlink("sub/b.ttf", r / "templates" / "in.ttf");
        return r;
    }();
    return root;
}

void store(const fs::path& path, const char* bytes, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes, std::streamsize(size));
    if (!out) std::abort();
}

bool inside(const fs::path& file, const fs::path& folder) {
    return std::mismatch(folder.begin(), folder.end(), file.begin(), file.end()).first == folder.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 2 || size > (1 << 20)) return 0;
    const fs::path& root = work();
    const std::size_t template_size = std::min<std::size_t>(bytes[0] | bytes[1] << 8, size - 2);
    const char* text = reinterpret_cast<const char*>(bytes + 2);
    store(root / "templates" / "report.rtf", text, template_size);
    store(root / "data.txt", text + template_size, size - 2 - template_size);

    std::vector<std::string> fonts;
    tvx::controls::report_environment env;
    env.local_time = [](SYSTEMTIME& t) { t = SYSTEMTIME{}; };
    env.add_font = [&](LPCSTR file) {
        fonts.emplace_back(file);
        return 1;
    };
    const auto previous = tvx::controls::set_report_environment(env);
    const fs::path report = root / "report.rtf";
    bool built = true;
    try {
        CRTFReport builder(nullptr);
        builder.Create((root / "data.txt").string(), (root / "templates" / "report.rtf").string(),
                       report.string());
    } catch (const VoziZIV_interface::VoziZIV_Error&) {
        built = false;
    }
    tvx::controls::set_report_environment(previous);

    const fs::path templates = fs::canonical(root / "templates");
    for (const std::string& font : fonts) {
        std::error_code error;
        if (!fs::is_regular_file(font, error) || !inside(fs::canonical(font, error), templates)) std::abort();
    }
    if (built && !fs::is_regular_file(report)) std::abort();
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path().extension() == ".part") std::abort();
    return 0;
}
