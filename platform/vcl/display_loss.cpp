#include "platform/vcl/display_loss.h"

#include "platform/vcl/forms.h"
#include "platform/vcl/widget_bridge.h"
#include "platform/win32/report.h"

#include <QGuiApplication>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>

namespace vcl {

namespace {

std::atomic<bool> lost{false};
QtMessageHandler next_handler = nullptr;

bool connection_broken() {
    auto* app = qGuiApp;
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection) != 0;
}

// The end a termination request takes, without the message loop: the close handler, then the windows,
// whose destruction stops the threads that use them, then the exit routines.
[[noreturn]] void end_program() {
    if (TCustomForm* form = Application->MainForm()) guarded([form] { form->Close(); });
    Application->DestroyComponents();
    std::exit(0);
}

void on_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (next_handler)
        next_handler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    // Qt warns on the window thread when it finds the connection broken, and exits right after.
    QCoreApplication* app = QCoreApplication::instance();
    if (lost.load() || !app || QThread::currentThread() != app->thread() || !connection_broken()) return;
    lost = true;
    // An end already under way (the loop has ended) goes on as it is: its windows may be going now.
    if (Application->Terminated()) return;
    tvx::win32::report("vcl", "The display has gone: the program ends.");
    end_program();
}

} // namespace

void end_program_on_display_loss() {
    static bool installed = false;
    if (installed || !qGuiApp || !qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) return;
    installed = true;
    next_handler = qInstallMessageHandler(on_message);
}

bool display_lost() {
    return lost.load();
}

} // namespace vcl
