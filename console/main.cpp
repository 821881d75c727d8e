// tarvex: the operator console.

#include "console/winmain.h"

#include "platform/vcl/forms.h"
#include "platform/vcl/termination_signals.h"

#include <csignal>

int main() {
    // From the start: a termination request while the windows are built ends the program as one that
    // comes later does, through the normal shutdown that saves the settings.
    vcl::catch_termination_signals();
    // A clip that reaches the process's file size limit is a failed write, which the recorder reports
    // and survives, not the end of the program in the middle of a clip.
    std::signal(SIGXFSZ, SIG_IGN);
    const int code = WinMain(nullptr, nullptr, nullptr, 0);
    // The windows go before the main unit's globals, which save the settings at exit.
    Application->DestroyComponents();
    return code;
}
