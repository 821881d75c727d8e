#pragma once
// A tone on the default sound device, as the PC speaker call gives it.

#include "platform/win32/types.h"

#include <functional>

// Plays a tone of freq hertz (37 to 32767) for duration milliseconds on the default ALSA playback
// device and returns when it has been played. Without a sound device the same time passes in silence.
// FALSE with ERROR_INVALID_PARAMETER, at once and without a sound, for a frequency out of range.
BOOL Beep(DWORD freq, DWORD duration);

namespace tvx::win32 {

// Test seam: while a sink is installed every valid Beep goes to it instead of the sound device and
// returns as soon as the sink does. An empty function removes the sink.
using beep_sink = std::function<void(DWORD freq, DWORD duration)>;
void set_beep_sink(beep_sink sink);

} // namespace tvx::win32
