#pragma once
// The host window a capture object's video is placed into: a control of the window layer.

#include "platform/win32/types.h"

namespace kolbrin {

// Width and height of the host's client area.
SIZE host_client_size(HWND host);

} // namespace kolbrin
