/*
 * Builds the settings record with no crossbar input selected and all eleven value records zeroed,
 * and maps proc-amp numbers to the picture records.
 */
#include "video/paramvideo.h"

ParamVideo::ParamVideo()
    : switcher(-1), formatvideo(0), brightness{}, contrast{}, hue{}, saturation{}, sharpness{}, gamma{},
      color_enable{}, white_balance{}, backlight{}, no_overlay{}, no_preview{} {}

ParamValue& ParamVideo::picture(int property) {
    ParamValue* records[] = {&brightness, &contrast,     &hue,           &saturation, &sharpness,
                             &gamma,      &color_enable, &white_balance, &backlight};
    // Numbers below 0 give brightness and numbers above 8 give backlight, so no number reads
    // outside the nine records.
    return *records[property < 0 ? 0 : property > 8 ? 8 : property];
}
