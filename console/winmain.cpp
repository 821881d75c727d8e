/*
 * Starts the program: it registers the window fonts found beside the executable, installs the
 * video, codec and burning dialog hooks, creates the main, settings and print windows in that
 * order, and runs the message loop. Any exception escaping the loop is shown through the
 * application, and the fonts are unregistered before returning.
 */
#include "console/winmain.h"

#include "console/cfg.h"
#include "console/unit1.h"
#include "platform/vcl/fonts.h"
#include "platform/vcl/forms.h"
#include "platform/vcl_hooks/burn_dialogs.h"
#include "platform/vcl_hooks/codec_dialogs.h"
#include "platform/vcl_hooks/video_window.h"
#include "platform/win32/paths.h"
#include "preview/printit.h"

#include <filesystem>
#include <vector>

namespace tvx::console {

// Resolves a name against the executable's folder, read from /proc/self/exe and converted by
// program_path; if either step fails, the name comes back unchanged, relative to the working
// directory.
std::string beside_program(const char* relative) {
    std::error_code ec;
    const auto folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec) return relative;
    const auto path = tvx::win32::program_path(folder.string());
    if (!path) return relative;
    return *path + "/" + relative;
}

} // namespace tvx::console

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    std::vector<std::string> fonts;
    for (const char* font : tvx::console::window_fonts)
        fonts.push_back(tvx::console::beside_program(font));
    // Without the files the windows draw in substitute faces.
    for (const std::string& font : fonts)
        AddFontResourceA(font.c_str());
    try {
        Application->Initialize();
        vcl::install_video_host();
        vcl::install_codec_dialogs();
        vcl::install_burn_dialogs();
        Application->CreateForm(Form1);
        Application->CreateForm(CONFIG);
        Application->CreateForm(Form3);
        Application->Run();
    } catch (Exception& exception) {
        Application->ShowException(&exception);
    } catch (...) {
        // Any other thrown object is shown as a window-layer exception without a message.
        try {
            throw Exception("");
        } catch (Exception& exception) {
            Application->ShowException(&exception);
        }
    }
    // Each font added above is removed with the same path string, whether the loop ended normally
    // or an exception was shown.
    for (const std::string& font : fonts)
        RemoveFontResourceA(font.c_str());
    return 0;
}
