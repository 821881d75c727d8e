// A program that switches the display to 800x600 and then ends in the way its argument names, for the
// display tests: "restore" (puts the mode back and exits), "exit" (exits without), "exception" (an
// uncaught exception), "signal" (a crash signal), "hang" (waits to be killed). It says "switched" on
// its standard output and waits for a byte on its standard input before it ends.

#include "platform/display/display.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string how = argv[1];
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = 800;
    mode.dmPelsHeight = 600;
    mode.dmDisplayFrequency = 75;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    // 3: the switch failed.
    if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) return 3;
    std::printf("switched\n");
    std::fflush(stdout);
    // The caller looks at the screen, then lets it go on.
    char go = 0;
    if (read(STDIN_FILENO, &go, 1) != 1) return 5;
    if (how == "restore") return ChangeDisplaySettingsA(nullptr, 0) == DISP_CHANGE_SUCCESSFUL ? 0 : 4;
    if (how == "exception") throw std::runtime_error("escaped");
    if (how == "signal") std::raise(SIGSEGV);
    if (how == "hang") pause();
    return 0;
}
