#pragma once
// TStringGrid: a grid of cells drawn by the control and, when set, by OnDrawCell.
//
// Painting fills the background, then draws each visible cell (default drawing first when
// DefaultDrawing, then OnDrawCell with the cell's rectangle and state; the current Row's cells are
// gdSelected). A left press selects the cell under the pointer before OnMouseDown; the wheel and the
// arrow keys move Row. Setting Row scrolls it into view; RowCount never goes below 1 and shrinking it
// keeps Row inside the grid.

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"

#include <map>
#include <string>
#include <vector>

class QScrollBar;

enum TGridDrawStateFlag : unsigned { gdSelected = 1u << 0, gdFocused = 1u << 1, gdFixed = 1u << 2 };
using TGridDrawState = unsigned;
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

using TDrawCellEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, const TRect& Rect, TGridDrawState State)>;

class TStringGrid : public TCustomControl {
public:
    explicit TStringGrid(TComponent* AOwner);

    int ColCount() const { return col_count_; }
    void SetColCount(int n);
    int RowCount() const { return row_count_; }
    void SetRowCount(int n);
    int FixedCols() const { return fixed_cols_; }
    void SetFixedCols(int n);
    int FixedRows() const { return fixed_rows_; }
    void SetFixedRows(int n);
    int DefaultColWidth() const { return default_col_width_; }
    void SetDefaultColWidth(int w);
    int DefaultRowHeight() const { return default_row_height_; }
    void SetDefaultRowHeight(int h);
    int ColWidths(int col) const;
    void SetColWidths(int col, int w);
    int GridLineWidth() const { return line_width_; }
    void SetGridLineWidth(int w);
    TScrollStyle ScrollBars() const { return scroll_bars_; }
    void SetScrollBars(TScrollStyle s);
    bool DefaultDrawing() const { return default_drawing_; }
    void SetDefaultDrawing(bool v) { default_drawing_ = v; }
    TBorderStyle BorderStyle() const { return border_; }
    void SetBorderStyle(TBorderStyle b);

    int Row() const { return row_; }
    void SetRow(int r);
    int Col() const { return col_; }
    void SetCol(int c);
    int TopRow() const { return top_row_; }
    void SetTopRow(int r);
    // Rows that fit wholly in the client area below the fixed rows.
    int VisibleRowCount() const;

    const std::string& Cells(int col, int row) const;
    void SetCells(int col, int row, const std::string& text);
    TRect CellRect(int col, int row) const;
    // The cell at client point (X, Y); -1, -1 outside the cells.
    void MouseToCell(int X, int Y, int& ACol, int& ARow) const;

    int ClientWidth() const override;

    TDrawCellEvent OnDrawCell;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void KeyDown(WORD& Key, TShiftState Shift) override;
    bool DoMouseWheel(TShiftState Shift, int notches, const TPoint& MousePos) override;
    void Resize() override;

private:
    void update_scroll();
    int border() const { return border_ == bsSingle ? 1 : 0; }
    int col_count_ = 5, row_count_ = 5, fixed_cols_ = 1, fixed_rows_ = 1;
    int default_col_width_ = 64, default_row_height_ = 24, line_width_ = 1;
    std::map<int, int> col_widths_;
    std::map<std::pair<int, int>, std::string> cells_;
    TScrollStyle scroll_bars_ = ssBoth;
    bool default_drawing_ = true;
    TBorderStyle border_ = bsSingle;
    int row_ = 1, col_ = 1, top_row_ = 1;
    QScrollBar* vbar_ = nullptr;
    bool syncing_ = false;
};

namespace Grids {
using ::TStringGrid;
} // namespace Grids
