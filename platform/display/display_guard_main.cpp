// tarvex-display-guard: started by the display layer when the program changes the display mode. It
// waits on its standard input, the read end of a pipe whose write end only the program holds. When
// the program has put the original mode back it writes one byte first and the guard leaves the
// screen alone; when the pipe ends without it (the program crashed, was killed or never restored),
// the guard puts the original mode back.
//
// Arguments: the original configuration, as randr::encode gives it.

#include "platform/display/randr_screen.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // The program's terminal going away must not take the guard with it before it has restored.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    const auto saved = tvx::display::randr::decode(std::vector<std::string>(argv + 1, argv + argc));
    if (!saved) {
        std::fprintf(stderr, "tarvex-display-guard: bad configuration\n");
        return 2;
    }
    bool restored_by_program = false;
    char byte = 0;
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, &byte, 1);
        if (n > 0) {
            restored_by_program = restored_by_program || byte == 'd';
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (restored_by_program) return 0;
    tvx::display::randr::connection x;
    if (!x) {
        std::fprintf(stderr, "tarvex-display-guard: the display is gone; nothing to restore\n");
        return 1;
    }
    const auto now = tvx::display::randr::current(x.display());
    if (now && now->mode == saved->mode && now->width == saved->width && now->height == saved->height)
        return 0;
    if (!tvx::display::randr::restore(x.display(), *saved)) {
        std::fprintf(stderr, "tarvex-display-guard: the server refused the original mode\n");
        return 1;
    }
    return 0;
}
