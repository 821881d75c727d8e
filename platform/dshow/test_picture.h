#pragma once
// The test-signal picture: what the test-signal device shows for an input and its picture
// settings.

#include "platform/dshow/capture_format.h"

namespace tvx::dshow {

struct PictureSettings {
    LONG input_type = PhysConn_Video_Composite;
    LONG brightness = 128; // 0..255, 128 neutral
    LONG contrast = 128;   // 128 is unity
    LONG saturation = 128; // 128 is unity
    LONG hue = 0;          // -128..127: the colours turned by hue / 128 of a half turn
    bool colour = true;
};

// Frame n into out (frame_bytes of the format).
void draw_picture(const RequestedFormat& f, long n, const PictureSettings& s, BYTE* out);

} // namespace tvx::dshow
