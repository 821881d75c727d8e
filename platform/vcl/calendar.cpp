/*
 * Shows a month calendar whose date always stays valid. Every setter goes through set_date, which
 * clamps the year, month and day and repaints and fires Change only when the date really changes.
 * Cell sizes come from the client size and the line width. day_of_cell turns a grid position into
 * a day number from the weekday of the 1st and StartOfWeek, and painting, clicks and text all rely
 * on it.
 */
#include "platform/vcl/calendar.h"

#include "platform/win32/codepage.h"
#include "platform/win32/localtime.h"

#include <algorithm>

// These start as fixed English abbreviations. They are indexed by weekday() values, so 0 is
// Sunday.
std::array<std::string, 7> ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

namespace {

constexpr int columns = 7;
constexpr int rows = 7;

bool leap(int y) {
    // 1900 is not a leap year, while 2000 and 2004 are.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be in 1..12.
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

// 0 = Sunday (Sakamoto's method).
int weekday(int y, int m, int d) {
    static constexpr int shift[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as months of the previous year. For 1 Jan 2000 this gives y =
    // 1999 and (1999 + 499 - 19 + 4 + 0 + 1) % 7 = 6, a Saturday.
    if (m < 3) --y;
    return (y + y / 4 - y / 100 + y / 400 + shift[m - 1] + d) % 7;
}

} // namespace

TCCalendar::TCCalendar(TComponent* AOwner) : TCustomControl(AOwner) {
    SetColor(clWindow);
    SetTabStop(true);
    SetBounds(0, 0, 320, 120);
    // This sets today's date through set_date.
    SetUseCurrentDate(true);
}

int TCCalendar::DaysThisMonth() const {
    return days_in(year_, month_);
}

void TCCalendar::set_date(int year, int month, int day) {
    year = std::clamp(year, 1, 9999);
    month = std::clamp(month, 1, 12);
    // The day is clamped against the month of the already clamped year. For example, SetMonth(2)
    // on 31 Jan 2001 gives 28 Feb.
    day = std::clamp(day, 1, days_in(year, month));
    // An unchanged date neither repaints nor fires OnChange.
    if (year == year_ && month == month_ && day == day_) return;
    year_ = year;
    month_ = month;
    day_ = day;
    Invalidate();
    Change();
}

void TCCalendar::SetDay(int d) {
    set_date(year_, month_, d);
}

void TCCalendar::SetMonth(int m) {
    set_date(year_, m, day_);
}

void TCCalendar::SetYear(int y) {
    set_date(y, month_, day_);
}

void TCCalendar::SetStartOfWeek(int d) {
    // Any integer maps into 0..6; for example, -1 becomes 6 (Saturday).
    start_of_week_ = ((d % columns) + columns) % columns;
    Invalidate();
}

void TCCalendar::SetUseCurrentDate(bool v) {
    use_current_date_ = v;
    if (!v) return;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    set_date(now.wYear, now.wMonth, now.wDay);
}

void TCCalendar::SetGridLineWidth(int w) {
    line_width_ = std::max(0, w);
    Invalidate();
}

int TCCalendar::col_width() const {
    // Integer division leaves any remaining pixels unused at the right.
    return std::max(0, (ClientWidth() - (columns - 1) * line_width_) / columns);
}

int TCCalendar::row_height() const {
    return std::max(0, (ClientHeight() - (rows - 1) * line_width_) / rows);
}

int TCCalendar::day_of_cell(int col, int row) const {
    // first_col is the column of day 1. For a month starting on Saturday (6) with StartOfWeek 1,
    // first_col is 5, so cell (0, 1) holds day -4, which is shown empty.
    const int first_col = (weekday(year_, month_, 1) - start_of_week_ + columns) % columns;
    return (row - 1) * columns + col - first_col + 1;
}

std::string TCCalendar::CellText(int ACol, int ARow) const {
    // The header row is rotated by StartOfWeek.
    if (ARow == 0) return ShortDayNames[std::size_t((start_of_week_ + ACol) % columns)];
    const int day = day_of_cell(ACol, ARow);
    return day >= 1 && day <= DaysThisMonth() ? std::to_string(day) : std::string();
}

TRect TCCalendar::CellRect(int ACol, int ARow) const {
    // Each cell step adds the line width, and the cell itself leaves the line out.
    const int x = ACol * (col_width() + line_width_), y = ARow * (row_height() + line_width_);
    return Rect(x, y, x + col_width(), y + row_height());
}

void TCCalendar::MouseToCell(int X, int Y, int& ACol, int& ARow) const {
    const int w = col_width() + line_width_, h = row_height() + line_width_;
    ACol = ARow = -1;
    // A point on the line right of or below a cell counts as that cell. Points past the seventh
    // column or row get -1.
    if (X < 0 || Y < 0 || w <= 0 || h <= 0 || X / w >= columns || Y / h >= rows) return;
    ACol = X / w;
    ARow = Y / h;
}

void TCCalendar::Change() {
    if (OnChange) OnChange(this);
}

void TCCalendar::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(ClientRect());
    // The grid lines: the cells' area in the line colour, which the cells then cover.
    const TRect last = CellRect(columns - 1, rows - 1);
    // The grid colour is gray on a silver background and silver otherwise, so the lines stay
    // visible.
    c->Brush()->SetColor(ColorToRGB(Color()) == clSilver ? clGray : clSilver);
    // Filling up to the last cell's corner leaves the grid colour showing only in the gaps between
    // cells.
    c->FillRect(Rect(0, 0, last.Right, last.Bottom));
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < columns; ++col) {
            TGridDrawState state = 0;
            if (row == 0)
                state |= gdFixed;
            else if (day_of_cell(col, row) == day_)
                state |= gdSelected | (Focused() ? gdFocused : 0u);
            // The font and brush are reset for each cell, so changes made by an overridden
            // DrawCell do not carry over to the next cell.
            c->Font()->Assign(*Font());
            c->Brush()->SetColor(Color());
            DrawCell(col, row, CellRect(col, row), state);
        }
}

void TCCalendar::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
    TCanvas* c = Canvas();
    const bool selected = (AState & gdSelected) && !(AState & gdFixed);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor((AState & gdFixed) ? clBtnFace : selected ? clHighlight : Color());
    c->Font()->Assign(*Font());
    if (selected) c->Font()->SetColor(clHighlightText);
    // Cell texts are UTF-8 and are converted to 1251 for the canvas.
    const std::string text = tvx::win32::utf8_to_cp1251(CellText(ACol, ARow));
    const TSize size = c->TextExtent(text);
    c->TextRect(ARect, ARect.Left + (ARect.Width() - size.cx) / 2, ARect.Top + (ARect.Height() - size.cy) / 2,
                text);
}

void TCCalendar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) {
        SetFocus();
        int col = -1, row = -1;
        MouseToCell(X, Y, col, row);
        // The header row and points outside the grid give day 0, which is ignored.
        const int day = row >= 1 ? day_of_cell(col, row) : 0;
        if (!read_only_ && day >= 1 && day <= DaysThisMonth()) SetDay(day);
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCCalendar::KeyDown(WORD& Key, TShiftState Shift) {
    TCustomControl::KeyDown(Key, Shift);
    int step = 0;
    switch (Key) {
    case VK_LEFT:
        step = -1;
        break;
    case VK_RIGHT:
        step = 1;
        break;
    case VK_UP:
        step = -columns;
        break;
    case VK_DOWN:
        step = columns;
        break;
    default:
        return;
    }
    // Arrow keys are consumed even when the move is refused.
    Key = 0;
    const int day = day_ + step;
    // A move must stay in the month: Up from day 3 would give -4 and is ignored.
    if (!read_only_ && day >= 1 && day <= DaysThisMonth()) SetDay(day);
}
