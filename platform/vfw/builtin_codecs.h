#pragma once
// The codecs the compression manager installs before its first use.

#include "platform/vfw/codec_driver.h"

namespace tvx::vfw {

constexpr DWORD FOURCC_DIB = MAKEFOURCC('D', 'I', 'B', ' ');
constexpr DWORD FOURCC_MJPG = MAKEFOURCC('M', 'J', 'P', 'G');

// "DIB ": frames stored as they come (24 or 32 bits, bottom-up); decodes to 24 or 32 bits.
codec_class dib_codec_class();
// "MJPG": baseline JPEG per frame over libjpeg-turbo; quality 1..100 is its state.
codec_class mjpg_codec_class();

} // namespace tvx::vfw
