/*
 * Draws one clip-list cell, each step painting over the ones before it. The selected cell's white
 * ground comes first, then the picture or a crossed placeholder at the top right. Next come the
 * five text lines at the left, in the largest size from 8 down to 6 points that ends before the
 * picture, then the CD mark, and last the selected cell's red frame.
 */
#include "console/thumb_cell.h"

#include "platform/win32/codepage.h"
#include "platform/win32/localtime.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tvx::console {
namespace {

constexpr TColor selected_text_color = 6044692;
constexpr int text_left = 4;
constexpr int picture_size = 128; // as the recorder writes them
constexpr int mark_margin = 4;
constexpr int text_gap = 2;      // between the text column and the picture
constexpr int smallest_text = 6; // points

// Formats up to three ints into 64 bytes, cutting longer text, and converts the UTF-8 result to
// code page 1251 for the canvas.
std::string printed(const char* format, int a, int b = 0, int c = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c);
    return win32::utf8_to_cp1251(text);
}

// A gray frame the picture's size with both diagonals, at the cell's top right and one pixel down,
// where a drawn picture goes.
void draw_placeholder(TCanvas& canvas, const TRect& cell) {
    canvas.Pen()->SetColor(clGray);
    canvas.Pen()->SetWidth(1);
    canvas.Pen()->SetStyle(psSolid);
    canvas.Brush()->SetStyle(bsClear);
    const int left = cell.Right - picture_size;
    canvas.Rectangle(left, cell.Top + 1, cell.Right, cell.Top + 1 + picture_size);
    canvas.MoveTo(left, cell.Top + 1);
    canvas.LineTo(cell.Right, cell.Top + 1 + picture_size);
    canvas.MoveTo(cell.Right - 1, cell.Top + 1);
    canvas.LineTo(left - 1, cell.Top + 1 + picture_size);
}

} // namespace

void draw_thumb_cell(TCanvas& canvas, const TRect& cell, const clipname_t& clip, bool selected,
                     TBitmap* picture) {
    if (selected) {
        canvas.Brush()->SetStyle(bsSolid);
        canvas.Brush()->SetColor(clWhite);
        canvas.FillRect(cell);
    }
    if (picture)
        canvas.Draw(cell.Right - picture->Width(), cell.Top + 1, picture);
    else
        draw_placeholder(canvas, cell);

    SYSTEMTIME t{};
    FileTimeToSystemTime(&clip.record.time, &t);
    canvas.Font()->SetName("Arial");
    // Adds bold to the font's current style instead of replacing the style.
    canvas.Font()->SetStyle(canvas.Font()->Style() << fsBold);
    canvas.Font()->SetColor(selected ? selected_text_color : clWhite);
    canvas.Brush()->SetStyle(bsClear);
    const std::string lines[] = {
        printed("%02d-%02d-%04d", t.wDay, t.wMonth, t.wYear),
        printed("%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond),
        printed("огр.: %d км/ч", clip.record.limit),
        printed("ск.1: %d км/ч", clip.record.speed1),
        printed("ск.2: %d км/ч", clip.record.speed2),
    };
    // 8 points, smaller when a line would run over the picture (three-digit speeds do).
    const int column =
        cell.Right - (picture ? picture->Width() : picture_size) - text_gap - (cell.Left + text_left);
    auto widest = [&] {
        int w = 0;
        for (const std::string& line : lines)
            w = std::max(w, canvas.TextWidth(line));
        return w;
    };
    // Tries 8, 7 and 6 points; when none fits, the font stays at 6 and the text runs into the
    // picture.
    for (int size = 8; size >= smallest_text; --size) {
        canvas.Font()->SetSize(size);
        if (widest() <= column) break;
    }
    // Lines below each other, a blank line before the limit and before the first speed.
    const int gaps_before[] = {0, 1, 2, 2, 1};
    int top = cell.Top + 2;
    int height = 0;
    // Each line moves down by its gap count times the previous line's height: the limit line, with
    // 2, goes down two heights and leaves one blank line.
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        top += gaps_before[i] * height;
        canvas.TextOut(cell.Left + text_left, top, lines[i]);
        height = canvas.TextHeight(lines[i]);
    }

    if (clip.cd_mark) {
        const std::string mark = win32::utf8_to_cp1251(" записать на CD ");
        canvas.Brush()->SetStyle(bsSolid);
        canvas.Brush()->SetColor(clRed);
        canvas.Font()->SetColor(clWhite);
        canvas.Font()->SetSize(9);
        canvas.TextOut(cell.Right - canvas.TextWidth(mark) - mark_margin, cell.Top + mark_margin, mark);
    }

    if (selected) {
        canvas.Pen()->SetColor(clRed);
        canvas.Pen()->SetWidth(2);
        canvas.Pen()->SetStyle(psSolid);
        canvas.Brush()->SetStyle(bsClear);
        canvas.Rectangle(cell.Left + 1, cell.Top + 1, cell.Right, cell.Bottom);
    }
}

} // namespace tvx::console
