/*
 * Converts whole YUY2 and YV12 frames into bottom-up 24-bit BGR bitmaps, one row at a time. Each
 * row first goes to the vector kernels of pixel_rows, which convert a leading run and return how
 * many pairs or pixels they did. The scalar loops here finish the rest of the row. The output
 * pointer starts past the top row and steps down, which turns the top-down source into the
 * bitmap's bottom-up order.
 */
#include "video/pixel_convert.h"

#include "video/pixel_rows.h"
#include "video/yuy2_tables.h"

namespace kolbrin {
namespace {

// Takes the field's bias away and adds yuy2_clamp_zero to index the clamp table.
inline std::uint8_t clamp_field(std::uint32_t field, int bias) {
    return yuy2_clamp_table[int(field) - bias + yuy2_clamp_zero];
}

// The table sum packs three 10-bit fields: blue in bits 0..9, green in bits 10..19 and red from
// bit 20 up. Each field is clamped on its own and written B, G, R.
inline void put_yuy2_pixel(std::uint8_t* out, std::uint32_t s) {
    out[0] = clamp_field(s & 1023, yuy2_blue_bias);
    out[1] = clamp_field(s >> 10 & 1023, yuy2_green_bias);
    out[2] = clamp_field(s >> 20, yuy2_red_bias);
}

// (sum >> 8) clamped to 0..255; the sums of 8-bit samples stay within the clamp table's reach.
inline std::uint8_t yv12_clamp(int sum) {
    return yuy2_clamp_table[(sum >> 8) + yuy2_clamp_zero];
}

} // namespace

void yuy2_to_rgb24(std::uint8_t* bottom_row, const std::uint8_t* source, int width, int height) {
    yuy2_to_rgb24(best_vector_level(), bottom_row, source, width, height);
}

void yuy2_to_rgb24(vector_level level, std::uint8_t* bottom_row, const std::uint8_t* source, int width,
                   int height) {
    // Zero or negative sizes write nothing.
    if (width <= 0 || height <= 0) return;
    const long row_bytes = long(width) * 3;
    const int pairs = width / 2;
    // Starts one row past the top of the bitmap and steps back before each row, so source row 0
    // lands in the top bitmap row; e.g. width 4, height 2: the start is offset 24, row 0 writes at
    // 12 and row 1 writes at 0.
    std::uint8_t* out_row = bottom_row + row_bytes * height;
    for (int row = 0; row < height; ++row) {
        out_row -= row_bytes;
        std::uint8_t* out = out_row;
        // The kernel converts p leading pairs; the source and output then move on by 4 and 6 bytes
        // per pair, and the scalar loop resumes at pair p.
        int p = yuy2_row_vector(level, out, source, pairs);
        source += 4 * p;
        out += 6 * p;
        for (; p < pairs; ++p, source += 4, out += 6) {
            // Both pixels of a pair share its U and V, so their table terms are summed once and
            // added to each pixel's luma term.
            std::uint32_t chroma = yuy2_u_table[source[1]] + yuy2_v_table[source[3]];
            put_yuy2_pixel(out, yuy2_luma_table[source[0]] + chroma);
            put_yuy2_pixel(out + 3, yuy2_luma_table[source[2]] + chroma);
        }
    }
}

namespace {

// One YV12 row from pixel `from` on, one chroma sample per two pixels; an odd last column
// reuses the last chroma sample.
void yv12_row_tail(std::uint8_t* out, const std::uint8_t* luma, const std::uint8_t* u_row,
                   const std::uint8_t* v_row, int from, int width, int cw) {
    for (int j = from; j < width; j += 2, out += 6) {
        const int k = j / 2 < cw ? j / 2 : cw - 1;
        // D and E are the chroma samples centred on zero; b, g and r are their terms shared by
        // both pixels, each added to 298 C before the shift by 8.
        const int d = u_row[k] - 128, e = v_row[k] - 128;
        const int b = 516 * d, g = -100 * d - 208 * e, r = 409 * e;
        const int y0 = 298 * (luma[j] - 16);
        out[0] = yv12_clamp(y0 + b);
        out[1] = yv12_clamp(y0 + g);
        out[2] = yv12_clamp(y0 + r);
        // With an odd width the last step has only one pixel, so the second is skipped.
        if (j + 1 < width) {
            const int y1 = 298 * (luma[j + 1] - 16);
            out[3] = yv12_clamp(y1 + b);
            out[4] = yv12_clamp(y1 + g);
            out[5] = yv12_clamp(y1 + r);
        }
    }
}

} // namespace

void yv12_to_rgb24(std::uint8_t* bottom_row, const std::uint8_t* source, int width, int height) {
    yv12_to_rgb24(best_vector_level(), bottom_row, source, width, height);
}

void yv12_to_rgb24(vector_level level, std::uint8_t* bottom_row, const std::uint8_t* source, int width,
                   int height) {
    if (width < 2 || height < 2) return;
    // E.g. a 5 x 3 frame has 2 x 1 chroma planes: V starts at byte 15 and U at byte 17.
    const int cw = width / 2, ch = height / 2;
    const std::uint8_t* v_plane = source + long(width) * height;
    const std::uint8_t* u_plane = v_plane + long(cw) * ch;
    // Image row i goes to bitmap row height - 1 - i.
    auto out_row = [&](int i) { return bottom_row + long(height - 1 - i) * width * 3; };
    auto luma_row = [&](int i) { return source + long(i) * width; };
    // Rows 2 k and 2 k + 1 share chroma row k and go together; an odd last row goes alone.
    for (int i = 0; i < height; i += 2) {
        // Clamping to ch - 1 lets an odd last row reuse the final chroma row; e.g. height 5 puts
        // row 4 on chroma row 1.
        const long crow = long(i / 2 < ch ? i / 2 : ch - 1) * cw;
        const std::uint8_t *u_row = u_plane + crow, *v_row = v_plane + crow;
        if (i + 1 < height) {
            // The pair kernel returns one count for both rows, and each tail resumes at that
            // pixel; the chroma pointers are passed at the row start because yv12_row_tail indexes
            // them by j / 2.
            const int done = yv12_row_pair_vector(level, out_row(i), out_row(i + 1), luma_row(i),
                                                  luma_row(i + 1), u_row, v_row, width);
            yv12_row_tail(out_row(i + 1) + long(done) * 3, luma_row(i + 1), u_row, v_row, done, width, cw);
            yv12_row_tail(out_row(i) + long(done) * 3, luma_row(i), u_row, v_row, done, width, cw);
        } else {
            // The last row of an odd height has no partner, so it uses the single-row kernel.
            const int done = yv12_row_vector(level, out_row(i), luma_row(i), u_row, v_row, width);
            yv12_row_tail(out_row(i) + long(done) * 3, luma_row(i), u_row, v_row, done, width, cw);
        }
    }
}

} // namespace kolbrin
