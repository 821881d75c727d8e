#pragma once
// The camera's own frame, YUY2 or YV12, for clips that Motion JPEG compresses straight from the
// camera's YCbCr: grabbed as the camera gives it, its fields doubled as a bitmap's would be, and
// stamped with the band. The band is drawn as on any frame, on an RGB strip as wide as the frame and
// filled with a key colour; its drawn pixels (band text is never smoothed) then replace the frame's
// luma, and each chroma sample they touch becomes the mean over its pixels, as the RGB path's 4:2:0
// JPEG would have it. Every pixel the band leaves alone stays the camera's. The band changes once a
// second or with the current speed: while it stays as it was, its pixels are written again without
// drawing it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/recording/overlay.h"
#include "platform/vcl/graphics.h"
#include "video/cvideo.h"

namespace tvx::recording {

// The camera's current format when a clip can be compressed from it: YUY2 or YV12 of even sides,
// none above max_side. Nothing otherwise.
std::optional<BITMAPINFOHEADER> camera_ycbcr_format(CVIDEO* camera, LONG max_side);

class camera_frame {
public:
    // Sizes the frame (keeping no picture) and its band strip for a format of camera_ycbcr_format, and
    // selects the band's tools on the strip; returns the band's line height.
    int fit(const BITMAPINFOHEADER& format, int font_size);
    const BITMAPINFOHEADER& format() const { return header; }
    // True while no picture has been grabbed since the last fit.
    bool empty() const { return !filled; }
    const BYTE* bits() const { return pixels.data(); }
    BYTE* bits() { return pixels.data(); }
    // The rows that tell one camera frame from another: the luma rows, top first.
    const BYTE* luma() const { return pixels.data(); }
    int luma_row_bytes() const;

    // Copies the camera's current frame; true only when it was one of this format.
    bool grab(CVIDEO* camera);
    // The picture as it stands, in RGB: out becomes a 24-bit bitmap of the frame's size. For the
    // clip's thumbnail, which shows the frame the clip begins with.
    void to_bitmap(TBitmap* out) const;
    // Every even row from the top over the odd row below it, (rows - 1) / 2 pairs, as double_fields
    // does on a bitmap; nothing when the capture library deinterlaces.
    void double_fields(bool deinterlace);
    // Stamps the band on the frame's top rows; as draw_overlay_band, with the strip's canvas locked
    // and its pen in the outline colour.
    void stamp_band(overlay_t* overlay, int line_height, int current_speed);
    // The band strip as last drawn, key colour where the band left the frame alone.
    TBitmap* strip() { return &band; }
    static constexpr TColor key_color = 0xFF00FF;

private:
    // The band's drawn pixels that share one chroma sample (a YUY2 pair, a YV12 2 x 2 cell): where they
    // go, which of them the band covers (a bit each), and their YCbCr.
    struct band_cell {
        std::uint32_t luma;   // offset of the first pixel's luma
        std::uint32_t chroma; // YV12: offset of the V sample; YUY2: unused
        std::uint8_t covered;
        std::uint8_t y[4], cb[4], cr[4];
    };
    void draw_strip(overlay_t* overlay, int line_height, int current_speed);
    void collect_cells();
    void write_cells();

    BITMAPINFOHEADER header{};
    std::vector<BYTE> pixels;
    bool filled = false;
    TBitmap band;
    std::string drawn_for; // what the strip was last drawn from; empty: nothing yet
    std::string wanted;    // the same for the frame being stamped
    std::vector<band_cell> cells;
};

} // namespace tvx::recording
