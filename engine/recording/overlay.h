#pragma once
// The band of text stamped on every recorded frame and on the photo camera's picture: six framed
// boxes (date and time, direction and mode, limit, current speed, speeds 1 and 2) along the top-left
// corner, with the place of the measurement below. Texts are code page 1251 bytes.

#include <atomic>
#include <cstdint>

#include "engine/recording/cliprecord.h"
#include "platform/vcl/graphics.h"

struct overlay_t {
    SYSTEMTIME frame_time;   // local time of the frame being stamped
    char datetime_text[128]; // the frame time as drawn; rewritten by every drawing of the band
    char dirmode_text[128];  // built when the clip starts, as are the texts below
    char limit_text[128];
    char speed1_text[128];
    char speed2_text[128];
    char location_text[512];
    std::int32_t location_length;
    std::int32_t dirmode_length;
    std::int32_t limit_length;
    std::int32_t speed1_length;
    std::int32_t speed2_length;
};

// Colour of the text outline and of the box frames, and of the text itself. Written by the recorder
// at the first frame of a clip, read by the drawing threads; each is one word, read and written whole.
extern std::atomic<TColor> overlay_outline_color;
extern std::atomic<TColor> overlay_text_color;

// Label format 0: white text, dark grey outline; any other: black text, light grey outline.
void set_overlay_colors(std::int32_t label_format);

// The clip's texts from its record and the current place (at most 255 bytes of it are kept).
void make_overlay_texts(overlay_t& overlay, const cliprecord_t& record, const char* location);

// The text with a one-pixel outline: drawn four times in the outline colour at the diagonal
// neighbours of (x, y), then once in the text colour at (x, y); transparent background.
void draw_outlined_text(HDC dc, int x, int y, const char* text, int length);

// Holds a canvas's lock for a scope.
class canvas_lock {
public:
    explicit canvas_lock(TCanvas* c) : canvas(c) { canvas->Lock(); }
    ~canvas_lock() { canvas->Unlock(); }
    canvas_lock(const canvas_lock&) = delete;
    canvas_lock& operator=(const canvas_lock&) = delete;

private:
    TCanvas* canvas;
};

// Selects what draw_overlay_band expects on the canvas: bold Arial of font_size points, a clear brush
// and a 1-pixel solid pen in the outline colour. Returns the band's line height for that font (the
// height of "0" plus 1).
int select_band_tools(TCanvas* canvas, int font_size);

// Stamps the band with the given line height (the font's height of "0" plus 1). The caller has
// selected the band's tools (select_band_tools) and holds the canvas lock. live: a recorded frame, whose
// fourth box shows current_speed unless it is no_current_speed; the photo camera passes false and the box
// shows no speed.
constexpr int no_current_speed = -1;
void draw_overlay_band(TCanvas* canvas, overlay_t* overlay, int line_height, bool live, int current_speed);

// Copies every even row (from the top) over the odd row below it, so the frame shows one field;
// (rows - 1) / 2 pairs. Nothing for no bitmap, fewer than 3 rows, or when the capture library
// deinterlaces itself.
void double_fields(TBitmap* bitmap, bool deinterlace);
