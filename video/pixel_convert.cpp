#include "video/pixel_convert.h"

#include "video/yuy2_tables.h"

namespace kolbrin {
namespace {

inline std::uint8_t clamp_field(std::uint32_t field, int bias) {
    return yuy2_clamp_table[int(field) - bias + yuy2_clamp_zero];
}

inline void put_yuy2_pixel(std::uint8_t* out, std::uint32_t s) {
    out[0] = clamp_field(s & 1023, yuy2_blue_bias);
    out[1] = clamp_field(s >> 10 & 1023, yuy2_green_bias);
    out[2] = clamp_field(s >> 20, yuy2_red_bias);
}

inline std::uint8_t clamp_byte(int x) {
    return std::uint8_t(x < 0 ? 0 : x > 255 ? 255 : x);
}

} // namespace

void yuy2_to_rgb24(std::uint8_t* bottom_row, const std::uint8_t* source, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const long row_bytes = long(width) * 3;
    const int pairs = width / 2;
    std::uint8_t* out_row = bottom_row + row_bytes * height;
    for (int row = 0; row < height; ++row) {
        out_row -= row_bytes;
        std::uint8_t* out = out_row;
        for (int p = 0; p < pairs; ++p, source += 4, out += 6) {
            std::uint32_t chroma = yuy2_u_table[source[1]] + yuy2_v_table[source[3]];
            put_yuy2_pixel(out, yuy2_luma_table[source[0]] + chroma);
            put_yuy2_pixel(out + 3, yuy2_luma_table[source[2]] + chroma);
        }
    }
}

void yv12_to_rgb24(std::uint8_t* bottom_row, const std::uint8_t* source, int width, int height) {
    if (width < 2 || height < 2) return;
    const int cw = width / 2, ch = height / 2;
    const std::uint8_t* v_plane = source + long(width) * height;
    const std::uint8_t* u_plane = v_plane + long(cw) * ch;
    for (int i = 0; i < height; ++i) {
        std::uint8_t* out = bottom_row + long(height - 1 - i) * width * 3;
        const std::uint8_t* luma = source + long(i) * width;
        const int crow = (i / 2 < ch ? i / 2 : ch - 1) * cw;
        for (int j = 0; j < width; ++j, out += 3) {
            const int ccol = j / 2 < cw ? j / 2 : cw - 1;
            const int c = luma[j] - 16;
            const int d = u_plane[crow + ccol] - 128;
            const int e = v_plane[crow + ccol] - 128;
            out[0] = clamp_byte((298 * c + 516 * d) >> 8);
            out[1] = clamp_byte((298 * c - 100 * d - 208 * e) >> 8);
            out[2] = clamp_byte((298 * c + 409 * e) >> 8);
        }
    }
}

} // namespace kolbrin
