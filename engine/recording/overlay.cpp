/*
 * Builds and draws the text band stamped on frames and photos. make_overlay_texts fills an
 * overlay_t's fixed texts from a clip record and a place, and select_band_tools readies a canvas.
 * draw_overlay_band then draws six boxes sized from the line height, writes the frame time into
 * the overlay and draws each text with draw_outlined_text. The two atomic colours set by
 * set_overlay_colors are shared by every drawing thread and are read at each tool selection and
 * text drawing. double_fields stands apart: it copies rows within a grabbed frame.
 */
#include "engine/recording/overlay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The initial colours are those of label format 0.
std::atomic<TColor> overlay_outline_color{0x404040};
std::atomic<TColor> overlay_text_color{0xFFFFFF};

namespace {

// Radar words in code page 1251.
constexpr const char* word_stationary = "\xD1\xD2";        // СТ
constexpr const char* word_moving = "\xC4\xC8\xCD";        // ДИН
constexpr const char* word_oncoming = "\xC2\xD1\xD2\xD0";  // ВСТР
constexpr const char* word_same_way = "\xCF\xCE\xCF\xD2";  // ПОПТ
constexpr const char* format_limit = "\xCE\xC3\xD0: %3d";  // ОГР: %3d
constexpr const char* format_speed1 = "\xD1\xCA\x31: %3d"; // СК1: %3d
constexpr const char* format_speed2 = "\xD1\xCA\x32: %3d"; // СК2: %3d
constexpr const char* text_no_speed1 = "\xD1\xCA\x31: --"; // СК1: --
constexpr const char* text_no_speed2 = "\xD1\xCA\x32: --"; // СК2: --
constexpr const char* format_current = "C\xCA: %3d";       // Latin C, Cyrillic Ka
constexpr const char* text_no_current = "C\xCA: --";

// snprintf's length of what it kept in the buffer.
template <std::size_t N, class... Args>
std::int32_t print(char (&buffer)[N], const char* format, Args... args) {
    // snprintf returns the length it would have written, which exceeds what a full buffer kept, or
    // a negative value on error. Clamping gives the kept length: 127 for a 200-byte text in a
    // 128-byte buffer, and 0 on error.
    int n = std::snprintf(buffer, N, format, args...);
    return std::int32_t(std::clamp(n, 0, int(N) - 1));
}

// A stored length, kept within its buffer.
template <std::size_t N> int within(const char (&)[N], std::int32_t length) {
    // A stored length above the buffer is cut to its size minus one (300 in 128 bytes gives 127),
    // and a negative one to 0.
    return std::clamp(int(length), 0, int(N) - 1);
}

} // namespace

int select_band_tools(TCanvas* canvas, int font_size) {
    canvas->Font()->SetName("Arial");
    canvas->Font()->SetSize(font_size);
    canvas->Font()->SetStyle(canvas->Font()->Style() << fsBold);
    canvas->Brush()->SetStyle(bsClear);
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetColor(overlay_outline_color);
    canvas->Pen()->SetWidth(1);
    // The pen set above frames the boxes that draw_overlay_band draws with Rectangle, and the
    // clear brush leaves their insides unfilled.
    return canvas->TextHeight("0") + 1;
}

void set_overlay_colors(std::int32_t label_format) {
    overlay_text_color = label_format == 0 ? TColor(0xFFFFFF) : TColor(0x000000);
    overlay_outline_color = label_format == 0 ? TColor(0x404040) : TColor(0xC0C0C0);
}

void make_overlay_texts(overlay_t& o, const cliprecord_t& r, const char* location) {
    // At most 255 bytes are copied, so the 512-byte buffer always holds the text and its
    // terminator. A null place gives an empty text of length 0.
    std::size_t n = location ? strnlen(location, 255) : 0;
    std::memcpy(o.location_text, location ? location : "", n);
    o.location_text[n] = 0;
    o.location_length = std::int32_t(n);

    if (r.radar_ok) {
        const char* mode = r.mode == 0 ? word_stationary : r.mode == 1 ? word_moving : "---";
        const char* direction = r.direction == 0 ? word_oncoming : r.direction == 1 ? word_same_way : "----";
        // Speed 1 has a value only in mode 0; in any other mode its box shows the no-speed text.
        // Mode and direction codes other than 0 and 1 print as dashes.
        o.speed1_length = r.mode == 0 ? print(o.speed1_text, format_speed1, int(r.speed1))
                                      : print(o.speed1_text, "%s", text_no_speed1);
        o.dirmode_length = print(o.dirmode_text, "%s   %s", direction, mode);
        o.limit_length = print(o.limit_text, format_limit, int(r.limit));
        o.speed2_length = print(o.speed2_text, format_speed2, int(r.speed2));
    } else {
        // Without the radar only the limit keeps its value; the other three boxes show dashes.
        o.dirmode_length = print(o.dirmode_text, "%s", "----  --");
        o.limit_length = print(o.limit_text, format_limit, int(r.limit));
        o.speed1_length = print(o.speed1_text, "%s", text_no_speed1);
        o.speed2_length = print(o.speed2_text, "%s", text_no_speed2);
    }
}

void draw_outlined_text(HDC dc, int x, int y, const char* text, int length) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, COLORREF(overlay_outline_color.load()));
    POLYTEXTA outline[4] = {};
    const int offsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        outline[i].x = x + offsets[i][0];
        outline[i].y = y + offsets[i][1];
        outline[i].n = UINT(length);
        outline[i].lpstr = text;
    }
    // One PolyTextOutA call draws all four outline copies before the text colour is set for the
    // centre copy.
    PolyTextOutA(dc, outline, 4);
    SetTextColor(dc, COLORREF(overlay_text_color.load()));
    TextOutA(dc, x, y, text, length);
}

void draw_overlay_band(TCanvas* canvas, overlay_t* o, int h, bool live, int current_speed) {
    // Single precision on purpose: the box widths are those products truncated.
    const float s = float(h) / 19.0f;
    const float base[6] = {160.0f, 105.0f, 95.0f, 75.0f, 91.0f, 91.0f};
    int x[6], w[6];
    // h = 19 gives s = 1, widths 160, 105, 95, 75, 91, 91 and left edges 5, 167, 274, 371, 448,
    // 541, each box starting 2 pixels after the previous one. Every box spans rows 3 to h + 3.
    for (int k = 0; k < 6; ++k) {
        w[k] = int(s * base[k]);
        x[k] = k == 0 ? 5 : x[k - 1] + w[k - 1] + 2;
    }
    for (int k = 0; k < 6; ++k)
        canvas->Rectangle(x[k], 3, x[k] + w[k], h + 3);

    HDC dc = canvas->Handle();
    const SYSTEMTIME& t = o->frame_time;
    // The date and time are formatted anew at each call from frame_time, so the caller sets
    // frame_time before drawing.
    int dt = print(o->datetime_text, "%02d-%02d-%04d  %02d:%02d:%02d", t.wDay, t.wMonth, t.wYear, t.wHour,
                   t.wMinute, t.wSecond);
    draw_outlined_text(dc, x[0] + 3, 4, o->datetime_text, dt);
    // The place is drawn below the boxes, at y = h + 3 from the left edge, and only when it has
    // text.
    if (o->location_length != 0)
        draw_outlined_text(dc, 5, h + 3, o->location_text, within(o->location_text, o->location_length));
    draw_outlined_text(dc, x[1] + 3, 4, o->dirmode_text, within(o->dirmode_text, o->dirmode_length));
    draw_outlined_text(dc, x[2] + 3, 4, o->limit_text, within(o->limit_text, o->limit_length));
    char current[32];
    // The current speed comes from the argument at each call and is not stored in the overlay.
    // Photos pass live as false and always get the dashes.
    int n = live && current_speed != no_current_speed ? print(current, format_current, current_speed)
                                                      : print(current, "%s", text_no_current);
    draw_outlined_text(dc, x[3] + 3, 4, current, n);
    draw_outlined_text(dc, x[4] + 3, 4, o->speed1_text, within(o->speed1_text, o->speed1_length));
    draw_outlined_text(dc, x[5] + 3, 4, o->speed2_text, within(o->speed2_text, o->speed2_length));
}

void double_fields(TBitmap* bitmap, bool deinterlace) {
    if (!bitmap || deinterlace || bitmap->Height() < 3) return;
    // Row bytes are counted as 3 per pixel for 24-bit and 4 for any other format.
    int bytes = bitmap->Width() * (bitmap->PixelFormat() == pf24bit ? 3 : 4);
    // Height 5 gives 2 pairs: row 0 over row 1 and row 2 over row 3. The last row stays as
    // grabbed.
    int pairs = (bitmap->Height() - 1) / 2;
    for (int k = 0; k < pairs; ++k)
        std::memcpy(bitmap->ScanLine(2 * k + 1), bitmap->ScanLine(2 * k), std::size_t(bytes));
}
