/*
 * Implements a string grid control with cells stored sparsely by (column, row), per-column widths
 * overriding a default, a band of leading fixed rows and columns that never scroll, and a vertical
 * scroll bar. Row, TopRow and the bar are kept in step: SetRow moves TopRow to show the row,
 * SetTopRow clamps and calls update_scroll, and the bar's valueChanged handler calls SetTopRow
 * unless syncing_ shows update_scroll itself is moving the bar. Paint draws the fixed rows, then
 * rows from TopRow, using CellRect for geometry; mouse, keys and wheel all select through SetRow.
 */
#include "platform/vcl/grids.h"

#include "platform/vcl/widget_bridge.h"
#include "platform/win32/codepage.h"

#include <QScrollBar>
#include <algorithm>

TStringGrid::TStringGrid(TComponent* AOwner) : TCustomControl(AOwner) {
    vcl::ensure_windows();
    SetColor(clWindow);
    SetTabStop(true);
    vbar_ = new QScrollBar(Qt::Vertical, widget());
    vbar_->setFocusPolicy(Qt::NoFocus);
    // The bar's value counts scrollable rows from 0, so the top row is v + fixed_rows_; the
    // syncing_ check stops update_scroll's own setValue from feeding back into SetTopRow.
    QObject::connect(vbar_, &QScrollBar::valueChanged, [this](int v) {
        if (syncing_) return;
        vcl::guarded([&] { SetTopRow(v + fixed_rows_); });
    });
    // A default size is set before the first update_scroll, which needs vbar_ to exist and the
    // size to place it.
    SetBounds(0, 0, 320, 120);
    update_scroll();
}

void TStringGrid::SetColCount(int n) {
    col_count_ = std::max(1, n);
    // The lower bound is min(fixed_cols_, count - 1) so it never exceeds the upper bound: with 3
    // columns all fixed, Col is forced to 2.
    col_ = std::clamp(col_, std::min(fixed_cols_, col_count_ - 1), col_count_ - 1);
    Invalidate();
}

void TStringGrid::SetRowCount(int n) {
    row_count_ = std::max(1, n);
    row_ = std::clamp(row_, std::min(fixed_rows_, row_count_ - 1), row_count_ - 1);
    // Re-clamps TopRow to the new count; SetTopRow returns early when TopRow is unchanged, so the
    // bar is updated explicitly afterwards.
    SetTopRow(top_row_);
    update_scroll();
    Invalidate();
}

void TStringGrid::SetFixedCols(int n) {
    fixed_cols_ = std::clamp(n, 0, col_count_ - 1 < 0 ? 0 : col_count_);
    // Col is only pushed up out of a grown fixed band, never moved down.
    col_ = std::max(col_, std::min(fixed_cols_, col_count_ - 1));
    Invalidate();
}

void TStringGrid::SetFixedRows(int n) {
    fixed_rows_ = std::clamp(n, 0, row_count_);
    row_ = std::max(row_, std::min(fixed_rows_, row_count_ - 1));
    // TopRow is kept at or after the first scrollable row.
    top_row_ = std::max(top_row_, fixed_rows_);
    update_scroll();
    Invalidate();
}

void TStringGrid::SetDefaultColWidth(int w) {
    default_col_width_ = w;
    // Dropping every per-column width makes all columns take the new default.
    col_widths_.clear();
    Invalidate();
}

void TStringGrid::SetDefaultRowHeight(int h) {
    // At least 1 so the row step used as a divisor and stride is never zero.
    default_row_height_ = std::max(1, h);
    update_scroll();
    Invalidate();
}

int TStringGrid::ColWidths(int col) const {
    auto it = col_widths_.find(col);
    return it == col_widths_.end() ? default_col_width_ : it->second;
}

void TStringGrid::SetColWidths(int col, int w) {
    col_widths_[col] = w;
    Invalidate();
}

void TStringGrid::SetGridLineWidth(int w) {
    // Negative widths become 0, which also turns off line drawing in Paint.
    line_width_ = std::max(0, w);
    update_scroll();
    Invalidate();
}

void TStringGrid::SetScrollBars(TScrollStyle s) {
    scroll_bars_ = s;
    update_scroll();
    Invalidate();
}

void TStringGrid::SetBorderStyle(TBorderStyle b) {
    border_ = b;
    update_scroll();
    Invalidate();
}

void TStringGrid::SetRow(int r) {
    r = std::clamp(r, std::min(fixed_rows_, row_count_ - 1), row_count_ - 1);
    row_ = r;
    // At least 1 so a grid too short for a whole row still scrolls the row to the top. Example:
    // TopRow 1, 4 rows visible, Row 7 gives SetTopRow(4), showing rows 4 to 7.
    const int visible = std::max(1, VisibleRowCount());
    if (row_ < top_row_)
        SetTopRow(row_);
    else if (row_ >= top_row_ + visible)
        SetTopRow(row_ - visible + 1);
    Invalidate();
}

void TStringGrid::SetCol(int c) {
    col_ = std::clamp(c, std::min(fixed_cols_, col_count_ - 1), col_count_ - 1);
    Invalidate();
}

void TStringGrid::SetTopRow(int r) {
    // The last top row still fills a page: 20 rows with 5 visible gives 15; it never falls below
    // the fixed band.
    const int last = std::max(fixed_rows_, row_count_ - std::max(1, VisibleRowCount()));
    r = std::clamp(r, fixed_rows_, last);
    if (r == top_row_) return;
    top_row_ = r;
    update_scroll();
    Invalidate();
}

int TStringGrid::VisibleRowCount() const {
    int h = ClientHeight() - 2 * border();
    for (int r = 0; r < fixed_rows_; ++r)
        h -= default_row_height_ + line_width_;
    return std::max(0, h / (default_row_height_ + line_width_));
}

const std::string& TStringGrid::Cells(int col, int row) const {
    // A static empty string lets a reference be returned for cells never set.
    static const std::string empty;
    auto it = cells_.find({col, row});
    return it == cells_.end() ? empty : it->second;
}

void TStringGrid::SetCells(int col, int row, const std::string& text) {
    // Storing even empty text creates a map entry.
    cells_[{col, row}] = text;
    Invalidate();
}

TRect TStringGrid::CellRect(int col, int row) const {
    // Every row has the default height; fixed rows sit at their own index, scrolled rows follow
    // the fixed band offset by TopRow, and rows scrolled above TopRow get an empty rectangle.
    const int step = default_row_height_ + line_width_;
    int y = border();
    if (row < fixed_rows_)
        y += row * step;
    else if (row >= top_row_)
        y += (fixed_rows_ + row - top_row_) * step;
    else
        return Rect(0, 0, 0, 0);
    int x = border();
    // x sums the widths and lines of all earlier columns, fixed ones included; there is no
    // horizontal scroll offset.
    for (int c = 0; c < col; ++c)
        x += ColWidths(c) + line_width_;
    return Rect(x, y, x + ColWidths(col), y + default_row_height_);
}

void TStringGrid::MouseToCell(int X, int Y, int& ACol, int& ARow) const {
    ACol = ARow = -1;
    // Columns by their own widths: row 0's rectangle is empty once the grid has scrolled it away.
    for (int c = 0, left = border(); c < col_count_ && ACol < 0; ++c) {
        // A column's hit band includes the grid line to its right.
        const int right = left + ColWidths(c) + line_width_;
        if (X >= left && X < right) ACol = c;
        left = right;
    }
    const int step = default_row_height_ + line_width_;
    int y = Y - border();
    if (y < 0) return;
    // Example: border 1, step 25, Y 60 gives y 59 and row 2; with one fixed row and TopRow 5 it
    // becomes 2 - 1 + 5 = 6. Points in the fixed band map to their row directly.
    int row = y / step;
    if (row >= fixed_rows_) row = row - fixed_rows_ + top_row_;
    // A row past RowCount or an X outside every column clears both results.
    if (row < row_count_ && ACol >= 0)
        ARow = row;
    else
        ACol = -1;
}

int TStringGrid::ClientWidth() const {
    // The bar's width is subtracted only while it is shown.
    return Width() - (vbar_ && vbar_->isVisibleTo(widget()) ? vbar_->sizeHint().width() : 0);
}

void TStringGrid::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(ClientRect());
    // Lines must differ from the background: a silver background gets gray lines.
    const TColor line = ColorToRGB(Color()) == clSilver ? clGray : clSilver;
    // One extra row so a partly visible last row is drawn too.
    const int rows_shown = VisibleRowCount() + 1;
    std::vector<int> rows;
    for (int r = 0; r < fixed_rows_; ++r)
        rows.push_back(r);
    for (int r = top_row_; r < row_count_ && r < top_row_ + rows_shown; ++r)
        rows.push_back(r);
    for (int r : rows) {
        for (int col = 0; col < col_count_; ++col) {
            const TRect cell = CellRect(col, r);
            // Columns run left to right, so once one starts past the client width all later ones
            // do.
            if (cell.Left >= ClientWidth()) break;
            TGridDrawState state = 0;
            // The fixed flag wins over selection; the whole current row is selected, and only its
            // current column is focused while the control has focus.
            if (col < fixed_cols_ || r < fixed_rows_)
                state |= gdFixed;
            else if (r == row_)
                state |= gdSelected | (Focused() && col == col_ ? gdFocused : 0u);
            if (line_width_ > 0) {
                c->Brush()->SetStyle(bsSolid); // the previous cell's drawing may have cleared it
                c->Brush()->SetColor(line);
                // Each cell draws the line to its right, including the corner, and the line below
                // it.
                c->FillRect(Rect(cell.Right, cell.Top, cell.Right + line_width_, cell.Bottom + line_width_));
                c->FillRect(Rect(cell.Left, cell.Bottom, cell.Right, cell.Bottom + line_width_));
            }
            if (default_drawing_) {
                c->Brush()->SetStyle(bsSolid);
                c->Brush()->SetColor((state & gdFixed)      ? clBtnFace
                                     : (state & gdSelected) ? clHighlight
                                                            : Color());
                c->FillRect(cell);
                // The canvas font is reset each cell because the highlight colour set below or an
                // OnDrawCell handler may have changed it.
                c->Font()->Assign(*Font());
                if (state & gdSelected && !(state & gdFixed)) c->Font()->SetColor(clHighlightText);
                // Text is stored as UTF-8 and converted to code page 1251 for drawing, inset 2
                // pixels.
                c->TextRect(cell, cell.Left + 2, cell.Top + 2, tvx::win32::utf8_to_cp1251(Cells(col, r)));
            }
            if (OnDrawCell) {
                // The handler runs after default drawing, with the control's font and a solid
                // brush of its colour, so it can paint over the default cell.
                c->Font()->Assign(*Font());
                c->Brush()->SetStyle(bsSolid);
                c->Brush()->SetColor(Color());
                OnDrawCell(this, col, r, cell, state);
            }
        }
    }
    if (border_ == bsSingle) {
        c->Brush()->SetColor(clBtnShadow);
        c->FrameRect(ClientRect());
    }
}

void TStringGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) {
        SetFocus();
        int col = -1, row = -1;
        MouseToCell(X, Y, col, row);
        // Clicks outside the cells (-1) or on fixed cells leave the selection alone; Col is set
        // directly and SetRow scrolls the row into view.
        if (row >= fixed_rows_ && col >= fixed_cols_) {
            col_ = col;
            SetRow(row);
        }
    }
    // Selection happens before the base class handling runs.
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TStringGrid::KeyDown(WORD& Key, TShiftState Shift) {
    // Handled keys are zeroed to mark them consumed; any other key returns with Key unchanged.
    TCustomControl::KeyDown(Key, Shift);
    switch (Key) {
    case VK_UP:
        SetRow(row_ - 1);
        break;
    case VK_DOWN:
        SetRow(row_ + 1);
        break;
    case VK_PRIOR:
        // Page keys move by a page of visible rows, at least 1.
        SetRow(row_ - std::max(1, VisibleRowCount()));
        break;
    case VK_NEXT:
        SetRow(row_ + std::max(1, VisibleRowCount()));
        break;
    default:
        return;
    }
    Key = 0;
}

bool TStringGrid::DoMouseWheel(TShiftState Shift, int notches, const TPoint& MousePos) {
    // Only when the base class does not take the wheel; each notch moves Row by one, positive
    // notches moving up.
    if (TCustomControl::DoMouseWheel(Shift, notches, MousePos)) return true;
    SetRow(row_ - notches);
    return true;
}

void TStringGrid::Resize() {
    // Visible rows depend on height, so the bar is reconfigured before the base class resize
    // handling.
    update_scroll();
    TCustomControl::Resize();
}

void TStringGrid::update_scroll() {
    if (!vbar_) return;
    const bool wanted = scroll_bars_ == ssVertical || scroll_bars_ == ssBoth;
    const int visible = std::max(1, VisibleRowCount());
    const int scrollable = row_count_ - fixed_rows_;
    // setRange and setValue can emit valueChanged; syncing_ makes the connected handler ignore it.
    syncing_ = true;
    // Example: 20 rows, 1 fixed, 5 visible gives 19 scrollable, a range of 0 to 14, and a value of
    // TopRow - 1; the bar shows only when wanted and rows exceed a page.
    vbar_->setVisible(wanted && scrollable > visible);
    vbar_->setRange(0, std::max(0, scrollable - visible));
    vbar_->setPageStep(visible);
    vbar_->setValue(top_row_ - fixed_rows_);
    const int w = vbar_->sizeHint().width();
    // The bar runs along the right edge inside the border.
    vbar_->setGeometry(Width() - w - border(), border(), w, std::max(0, Height() - 2 * border()));
    syncing_ = false;
}
