#include "video/host_window.h"

#include "platform/vcl/controls.h"

namespace kolbrin {

// A window handle is the window layer's control itself; the library only reads its size, so it
// needs no type information of the window classes.
__attribute__((no_sanitize("vptr"))) SIZE host_client_size(HWND host) {
    TWinControl* control = TWinControl::FromHandle(host);
    return {control->ClientWidth(), control->ClientHeight()};
}

} // namespace kolbrin
