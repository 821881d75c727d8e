/*
 * Implements the shell's CD burning COM object and registers its class when the library loads.
 * Burn finds the staging folder, checks the burning libraries, then takes the first optical writer
 * or asks the operator for an image file. A worker thread runs the disc engine while the calling
 * thread shows the modal progress window; both share one burn_progress. The worker's result then
 * becomes S_OK, E_ABORT, or an error box with E_FAIL.
 */
#include "platform/shell/cdburn.h"

#include "platform/com/com.h"
#include "platform/shell/burn_interaction.h"
#include "platform/shell/disc_image.h"
#include "platform/shell/shell_folders.h"
#include "platform/win32/codepage.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/paths.h"
#include "platform/win32/threads.h"

#include <exception>
#include <optional>
#include <string>
#include <thread>

namespace tvx::shell {
namespace {

const char* const error_caption = "Запись CD";

// Converts the UTF-8 text to code page 1251 for the ANSI message box, and returns E_FAIL so
// callers can return its result directly.
HRESULT report_failure(HWND owner, const std::string& reason) {
    std::string text = tvx::win32::utf8_to_cp1251("Диск не записан: " + reason + ".");
    MessageBoxA(owner, text.c_str(), tvx::win32::utf8_to_cp1251(error_caption).c_str(), MB_OK | MB_ICONERROR);
    return E_FAIL;
}

// Where the burn goes: the first optical drive that can write, else an image file.
struct destination {
    std::string drive;
    std::optional<std::string> image_file;
};

// The target is an image when image_file is set, otherwise the drive. Engine exceptions become a
// failed result, so none escapes the worker thread, where an uncaught exception would call
// std::terminate.
disc::result burn(const std::string& folder, const destination& where, burn_progress& progress) {
    try {
        return where.image_file ? disc::burn_to_image(folder, *where.image_file, progress)
                                : disc::burn_to_drive(folder, where.drive, progress);
    } catch (const std::exception& error) {
        return {disc::outcome::failed, error.what()};
    }
}

class cd_burn final : public com::Object<ICDBurn> {
public:
    HRESULT HasRecordableDrive(BOOL* has_drive) override {
        if (!has_drive) return E_POINTER;
        *has_drive = disc::libraries_ready() ? TRUE : FALSE;
        return S_OK;
    }

    HRESULT Burn(HWND owner) override {
        char staging[MAX_PATH];
        if (!SHGetSpecialFolderPathA(owner, staging, CSIDL_CDBURN_AREA, TRUE))
            return report_failure(owner, "папка для записи на диск недоступна");
        if (!disc::libraries_ready()) return report_failure(owner, "библиотеки записи дисков не запустились");
        const std::string folder = tvx::win32::native_path(staging);
        burn_windows windows = current_burn_windows();

        destination where;
        auto drives = disc::optical_writers();
        if (drives.empty()) {
            where.image_file = windows.choose_image_file(owner);
            // If no image file was chosen, the burn ends quietly with E_ABORT and no error box.
            if (!where.image_file) return E_ABORT;
        } else {
            where.drive = drives.front();
        }

        burn_progress progress;
        disc::result outcome;
        // The lambda captures folder, where, progress and outcome by reference, so the worker is
        // joined on both paths below before they leave scope. The finish call lets the progress
        // window close.
        std::thread worker([&] {
            tvx::win32::name_this_thread("cd-burn");
            outcome = burn(folder, where, progress);
            progress.finish();
        });
        try {
            windows.show_progress(owner, progress);
        } catch (...) {
            progress.cancel();
            worker.join();
            throw;
        }
        worker.join();

        switch (outcome.status) {
        case disc::outcome::written:
            return S_OK;
        case disc::outcome::cancelled:
            return E_ABORT;
        case disc::outcome::failed:
            break;
        }
        return report_failure(owner, outcome.reason);
    }
};

const bool registered = [] {
    com::register_class(CLSID_CDBurn,
                        [](REFIID iid, void** object) { return com::create_as<cd_burn>(iid, object); });
    return true;
}();

} // namespace
} // namespace tvx::shell
