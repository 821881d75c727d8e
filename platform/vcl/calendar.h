#pragma once
// TCCalendar: the sample components' month calendar, a grid of 7 x 7 cells: the first row names the
// days of the week from StartOfWeek (0 = Sunday), the other rows hold the days of the month, the
// first day in its weekday's column of the second row; cells before it and after the last day are
// empty.
//
// The cells share the client area evenly, GridLineWidth apart. Painting fills the background and
// the grid lines, then DrawCell draws each cell: the day row gdFixed, the selected day gdSelected
// (and gdFocused while the calendar has the focus). A left press on a day cell, or an arrow key,
// selects that day unless ReadOnly; every change of the date fires OnChange.

#include "platform/vcl/controls.h"
#include "platform/vcl/grids.h"

#include <array>
#include <string>

class TCCalendar : public TCustomControl {
public:
    // 320 x 120, the current date (UseCurrentDate), weeks from Monday (StartOfWeek 1).
    explicit TCCalendar(TComponent* AOwner);

    int Day() const { return day_; }
    int Month() const { return month_; }
    int Year() const { return year_; }
    // A day past the month's end becomes its last day.
    void SetDay(int d);
    void SetMonth(int m);
    void SetYear(int y);
    int DaysThisMonth() const;
    int StartOfWeek() const { return start_of_week_; }
    void SetStartOfWeek(int d);
    bool UseCurrentDate() const { return use_current_date_; }
    // Turned on, the calendar shows today.
    void SetUseCurrentDate(bool v);
    bool ReadOnly() const { return read_only_; }
    void SetReadOnly(bool v) { read_only_ = v; }
    int GridLineWidth() const { return line_width_; }
    void SetGridLineWidth(int w);

    // The text of a cell: a day's short name, a day number or nothing.
    std::string CellText(int ACol, int ARow) const;
    TRect CellRect(int ACol, int ARow) const;
    // The cell at client point (X, Y); -1, -1 outside the cells.
    void MouseToCell(int X, int Y, int& ACol, int& ARow) const;

    TNotifyEvent OnChange;

protected:
    // Draws one cell: its background and its text centred.
    virtual void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState);
    virtual void Change();
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void KeyDown(WORD& Key, TShiftState Shift) override;

private:
    // The day number of a cell, which may lie outside the month.
    int day_of_cell(int col, int row) const;
    void set_date(int year, int month, int day);
    int col_width() const;
    int row_height() const;

    int year_ = 2000, month_ = 1, day_ = 1;
    int start_of_week_ = 1;
    bool use_current_date_ = true;
    bool read_only_ = false;
    int line_width_ = 1;
};

// The days' short names, Sunday first, as the system's regional settings give them.
extern std::array<std::string, 7> ShortDayNames;
