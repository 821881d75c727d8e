/*
 * Paints the main window's bitmaps in code, each function first setting its bitmap to 24 bits and
 * to its size. blend() mixes two colours per channel for the bar's top-to-bottom shading. face()
 * draws one button face: an edge, with a fill inset one pixel inside it.
 */
#include "console/unit1_artwork.h"

#include "platform/vcl/graphics.h"

namespace tvx::console {

namespace {

constexpr TColor bar_light = 0x00F0C890;  // RGB #90C8F0
constexpr TColor bar_dark = 0x00804010;   // RGB #104080
constexpr TColor face_light = 0x00FFDCC0; // RGB #C0DCFF, as the speed captions
constexpr TColor face_pressed = 0x00E0B080;
constexpr TColor face_edge = 0x00603010;
constexpr TColor banner_plate = 0x00905100;
constexpr TColor banner_text = 0x00FFDCB0;

// Moves each of the three colour bytes from a toward b by num/den: blend(0x00, 0xFF, 1, 2) gives
// 0x7F in each channel.
TColor blend(TColor a, TColor b, int num, int den) {
    auto channel = [&](int shift) {
        const int x = int((a >> shift) & 0xFF), y = int((b >> shift) & 0xFF);
        return TColor((x + (y - x) * num / den) & 0xFF) << shift;
    };
    return channel(0) | channel(8) | channel(16);
}

void face(TCanvas* c, int left, int width, int height, TColor fill) {
    c->Brush()->SetColor(face_edge);
    c->FillRect(Rect(left + 1, 1, left + width - 1, height - 1));
    c->Brush()->SetColor(fill);
    c->FillRect(Rect(left + 2, 2, left + width - 2, height - 2));
}

} // namespace

void paint_bar(TBitmap* bitmap, int height) {
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(8, height);
    TCanvas* c = bitmap->Canvas();
    for (int y = 0; y < height; ++y) {
        // Row 0 is bar_light and the last row bar_dark; a one-row bar divides by 1, not 0, and
        // stays light.
        c->Brush()->SetColor(blend(bar_light, bar_dark, y, height > 1 ? height - 1 : 1));
        c->FillRect(Rect(0, y, 8, y + 1));
    }
}

void paint_banner(TBitmap* bitmap) {
    constexpr int width = 186, height = 20;
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(width, height);
    TCanvas* c = bitmap->Canvas();
    c->Brush()->SetColor(banner_plate);
    c->FillRect(Rect(0, 0, width, height));
    c->Font()->SetName("Arial");
    c->Font()->SetHeight(-14);
    c->Font()->SetStyle(TFontStyles() << fsBold);
    c->Font()->SetColor(banner_text);
    c->Brush()->SetStyle(bsClear);
    const char* name = "TARVEX";
    // Right-aligned 6 pixels from the edge and centred vertically.
    c->TextOut(width - c->TextWidth(name) - 6, (height - c->TextHeight(name)) / 2, name);
}

void paint_button_strip(TBitmap* bitmap, int width, int height) {
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(2 * width, height);
    TCanvas* c = bitmap->Canvas();
    // The fuchsia left around each face is the transparent colour of the picture buttons.
    c->Brush()->SetColor(clFuchsia);
    c->FillRect(Rect(0, 0, 2 * width, height));
    face(c, 0, width, height, face_light);
    face(c, width, width, height, face_pressed);
}

} // namespace tvx::console
