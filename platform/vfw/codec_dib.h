#pragma once
// The "DIB " codec, installed by the compression manager before its first use: frames stored as they
// come (24 or 32 bits, bottom-up); decodes to 24 or 32 bits.

#include "platform/vfw/codec_driver.h"

namespace tvx::vfw {

constexpr DWORD FOURCC_DIB = MAKEFOURCC('D', 'I', 'B', ' ');

codec_class dib_codec_class();

} // namespace tvx::vfw
