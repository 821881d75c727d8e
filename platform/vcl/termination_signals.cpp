#include "platform/vcl/termination_signals.h"

#include "platform/vcl/forms.h"
#include "platform/vcl/widget_bridge.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vcl {

namespace {

int wake_pipe[2] = {-1, -1};

void on_signal(int) {
    const char byte = 1;
    // Only async-signal-safe calls here; a full pipe already holds a request.
    [[maybe_unused]] const ssize_t written = write(wake_pipe[1], &byte, 1);
}

} // namespace

void catch_termination_signals() {
    if (wake_pipe[0] >= 0) return;
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void close_main_form_on_termination_signals() {
    static QSocketNotifier* notifier = nullptr;
    if (notifier) return;
    catch_termination_signals();
    if (wake_pipe[0] < 0) return;
    // A request already in the pipe is read on the loop's first pass.
    notifier = new QSocketNotifier(wake_pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char bytes[16];
        while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
        }
        if (TCustomForm* form = Application->MainForm()) guarded([form] { form->Close(); });
    });
}

} // namespace vcl
