#pragma once
// ParamVideo: the device settings record inside a capture object. Callers read it with
// CVIDEO::get_capsDevice, edit it in place and apply it with CVIDEO::set_capsDevice. The names
// of switcher, formatvideo and the eleven value records double as registry value names.

#include "video/tarray.h"
#include "video/variant.h"

#include <cstdint>

// One property: its value, range, step, default and the capability flags the device reports
// (1 automatic, 2 manual).
struct ParamValue {
    std::int32_t value;
    std::int32_t min;
    std::int32_t max;
    std::int32_t step;
    std::int32_t default_value;
    std::int32_t caps_flags;
};
static_assert(sizeof(ParamValue) == 24);

struct ParamVideo {
    std::int32_t switcher;                    // crossbar input routed to the video decoder, -1 when none
    std::int32_t formatvideo;                 // video standard index 0..18 (see video/video_standards.h)
    kolbrin::TArray<kolbrin::Variant> inputs; // names of the crossbar's video inputs
    // The nine picture properties, in the order of the proc-amp property numbers 0..8.
    ParamValue brightness;
    ParamValue contrast;
    ParamValue hue;
    ParamValue saturation;
    ParamValue sharpness;
    ParamValue gamma;
    ParamValue color_enable;
    ParamValue white_balance;
    ParamValue backlight;
    ParamValue no_overlay; // only value: the capture object's overlay-off switch, 0 or 1
    ParamValue no_preview; // only value: the capture object's preview-pin-off switch, 0 or 1

    ParamVideo();
    // The picture property with the proc-amp number 0..8.
    ParamValue& picture(int property);
};
