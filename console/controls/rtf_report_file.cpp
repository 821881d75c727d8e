#include "console/controls/rtf_report_file.h"

#include "platform/win32/errors.h"
#include "platform/win32/paths.h"
#include "platform/win32/regular_file.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tvx::controls::rtf {
namespace {

constexpr int name_attempts = 100;

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a report name stands for: a link's target, so that the report replaces that file.
std::string resolved(const std::string& path) {
    char real[PATH_MAX];
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(path.c_str(), real)) return real;
    return path;
}

} // namespace

std::unique_ptr<report_file> report_file::create(const std::string& report_path) {
    const std::string target = resolved(tvx::win32::native_path(report_path));
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && (!S_ISREG(existing.st_mode) || ::access(target.c_str(), W_OK) != 0)) return nullptr;

    const std::string folder = folder_of(target);
    const std::string stem = target.substr(target.rfind('/') + 1);
    // The partial report of a program killed while it wrote one is of no use to anyone.
    tvx::win32::remove_stale_partials(folder, "." + stem + ".", ".part");
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", unsigned(random()));
        const std::string partial =
            folder + "/" + tvx::win32::partial_name("." + stem + ".", suffix, ".part");
        const auto program_name = tvx::win32::program_path(partial);
        if (!program_name) return nullptr;
        auto file = tvx::win32::text_file::open(*program_name, tvx::win32::text_file::mode::write_new);
        if (file) {
            // The new report keeps the old one's permissions.
            if (exists) ::chmod(partial.c_str(), existing.st_mode & 07777);
            return std::unique_ptr<report_file>(new report_file(target, partial, std::move(file)));
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
    }
    return nullptr;
}

report_file::report_file(std::string target, std::string partial, std::unique_ptr<tvx::win32::text_file> file)
    : target_(std::move(target)), partial_(std::move(partial)), file_(std::move(file)) {}

report_file::~report_file() {
    if (committed_) return;
    file_.reset();
    std::remove(partial_.c_str());
}

bool report_file::write(std::string_view text) {
    return file_->write(text);
}

bool report_file::commit() {
    if (!file_->close() || std::rename(partial_.c_str(), target_.c_str()) != 0) return false;
    committed_ = true;
    // The report has its name either way; a folder that cannot be flushed only delays its lasting.
    tvx::win32::flush_folder_of(target_);
    return true;
}

} // namespace tvx::controls::rtf
