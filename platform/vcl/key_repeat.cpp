/*
 * On X11 only, asks the server to send a held key as repeated presses with one release at the end.
 */
#include "platform/vcl/key_repeat.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>

namespace vcl {

void detect_key_repeats() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Without a running Qt application on X11 there is nothing to ask.
    if (!x11 || !x11->display()) return;
    Bool supported = False;
    XkbSetDetectableAutoRepeat(x11->display(), True, &supported);
}

} // namespace vcl
