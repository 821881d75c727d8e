#pragma once
// The "MJPG" codec, installed by the compression manager before its first use: baseline JPEG per
// frame over libjpeg-turbo; quality 1..100 is its state.

#include "platform/vfw/codec_driver.h"

namespace tvx::vfw {

constexpr DWORD FOURCC_MJPG = MAKEFOURCC('M', 'J', 'P', 'G');

codec_class mjpg_codec_class();

} // namespace tvx::vfw
