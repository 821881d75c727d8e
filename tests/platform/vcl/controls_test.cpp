// Which setters fire events, value clamping, the grid's owner drawing and the page control's OnShow.

#include "window_fixture.h"

#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"

#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QSlider>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace vcl_test;

namespace {

// Two equal SetChecked(true) calls give one OnClick, because only a change of state fires it. A
// real mouse click then toggles the box back and fires OnClick as well, so the count reaches 2 and
// Checked turns false.
TEST_F(WindowTest, CheckBoxCheckedFromCodeFiresOnClickOnlyOnAChange) {
    auto* cb = new TCheckBox(form);
    cb->SetParent(form);
    int clicks = 0;
    cb->OnClick = [&](TObject*) { ++clicks; };
    cb->SetChecked(true);
    // This is the same value again, so it is not a change and clicks stays at 1.
    cb->SetChecked(true);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(cb->Checked());
    show();
    QTest::mouseClick(cb->widget(), Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(cb->Checked());
}

TEST_F(WindowTest, EditTextFromCodeFiresOnChangeOnlyOnAChange) {
    auto* e = new TEdit(form);
    e->SetParent(form);
    std::vector<std::string> seen;
    // The handler reads Text() inside OnChange, so the log also shows that the new text is already
    // in place when the event fires.
    e->OnChange = [&](TObject*) { seen.push_back(e->Text()); };
    e->SetText("10");
    // The repeated "10" is skipped. The later "" is a real change, so it is logged as an empty
    // string.
    e->SetText("10");
    e->SetText("");
    EXPECT_EQ(seen, (std::vector<std::string>{"10", ""}));
}

TEST_F(WindowTest, EditFramesAndBevels) {
    auto* e = new TEdit(form);
    e->SetParent(form);
    e->SetBounds(10, 10, 60, 21);
    show();
    // Expected colours go through ColorToRGB because the grabbed pixels are plain RGB values, not
    // system colour constants.
    const TColor shadow = ColorToRGB(clBtnShadow), highlight = ColorToRGB(clBtnHighlight);
    const TColor base = ColorToRGB(clWindow);
    struct frame_case {
        const char* what;
        TBorderStyle border;
        TBevelKind kind;
        TBevelCut inner, outer;
        TColor top_left, bottom_right, inside;
    };
    // Each row sets the border and bevel, then checks the top edge, left edge, bottom edge, right
    // edge and one pixel inside. A flat bevel paints both sides in shadow, a soft raised bevel
    // puts highlight top-left and shadow bottom-right, lowered reverses that, and bkNone paints no
    // frame at all.
    const frame_case cases[] = {
        {"flat raised bevel", bsNone, bkFlat, bvNone, bvRaised, shadow, shadow, base},
        {"soft raised bevel", bsNone, bkSoft, bvNone, bvRaised, highlight, shadow, base},
        {"soft lowered bevel", bsNone, bkSoft, bvNone, bvLowered, shadow, highlight, base},
        {"no border", bsNone, bkNone, bvNone, bvRaised, base, base, base},
    };
    for (const frame_case& c : cases) {
        e->SetBorderStyle(c.border);
        e->SetBevelKind(c.kind);
        e->SetBevelInner(c.inner);
        e->SetBevelOuter(c.outer);
        // The edit is 60 by 21, so row 20 is its bottom row and column 59 its right column.
        // (30,0), (0,10), (30,20) and (59,10) lie on the four edges, and (1,1) is just inside
        // them.
        const QImage img = e->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(pixel(img, 30, 0), c.top_left) << c.what;
        EXPECT_EQ(pixel(img, 0, 10), c.top_left) << c.what;
        EXPECT_EQ(pixel(img, 30, 20), c.bottom_right) << c.what;
        EXPECT_EQ(pixel(img, 59, 10), c.bottom_right) << c.what;
        EXPECT_EQ(pixel(img, 1, 1), c.inside) << c.what;
    }
}

// A drop-down-list combo must keep ItemIndex in range, and none of the code setters below may fire
// OnChange.
TEST_F(WindowTest, ComboItemIndexIsSilentAndOutOfRangeSelectsNone) {
    auto* c = new TComboBox(form);
    c->SetParent(form);
    c->SetStyle(csDropDownList);
    int changes = 0;
    c->OnChange = [&](TObject*) { ++changes; };
    EXPECT_EQ(c->ItemIndex(), -1);
    // There are no items yet, so index 0 is out of range and the combo stays at -1.
    c->SetItemIndex(0);
    EXPECT_EQ(c->ItemIndex(), -1);
    c->Items()->Add("стационарный");
    c->Items()->Add("в движении");
    c->SetItemIndex(1);
    EXPECT_EQ(c->ItemIndex(), 1);
    EXPECT_EQ(c->Text(), "в движении");
    // Index 5 is past the two items, so the selection is cleared rather than clamped to 1.
    c->SetItemIndex(5);
    EXPECT_EQ(c->ItemIndex(), -1);
    EXPECT_EQ(changes, 0);
    // A pick by the user does fire it.
    static_cast<QComboBox*>(c->widget())->activated(0);
    EXPECT_EQ(changes, 1);
}

// In the default editable style, ItemIndex follows the text: a pick puts the item's text in the
// edit, and text matching no item drops the index to -1.
TEST_F(WindowTest, EditableComboShowsTheSelectedItemAsText) {
    auto* c = new TComboBox(form);
    c->SetParent(form);
    c->Items()->Add("Центр");
    c->Items()->Add("Окраина");
    c->SetItemIndex(1);
    EXPECT_EQ(c->Text(), "Окраина");
    EXPECT_EQ(c->ItemIndex(), 1);
    c->SetText("Другое");
    EXPECT_EQ(c->ItemIndex(), -1);
}

// Expected events trace as follows. Position 5 is set twice but logged once. Raising Min to 50
// drags Position to 50. Max 40 is rejected. Position 300 is clamped to 255. That gives {5, 50,
// 255}.
TEST_F(WindowTest, TrackBarPositionFiresOnChangeWhenItMovesAndRangeSettersFollowVcl) {
    auto* t = new TTrackBar(form);
    t->SetParent(form);
    std::vector<int> seen;
    t->OnChange = [&](TObject*) { seen.push_back(t->Position()); };
    t->SetPosition(5);
    t->SetPosition(5);
    // Min above Max is ignored: the range must be widened by Max first.
    t->SetMin(50);
    EXPECT_EQ(t->Min(), 0);
    t->SetMax(255);
    // Min 50 is now below Max, so it is taken; the current Position 5 falls under it and is pulled
    // up to 50, which fires OnChange.
    t->SetMin(50);
    EXPECT_EQ(t->Min(), 50);
    EXPECT_EQ(t->Position(), 50);
    // 40 is below the current Min of 50, so Max keeps 255.
    t->SetMax(40);
    EXPECT_EQ(t->Max(), 255);
    t->SetPosition(300);
    EXPECT_EQ(t->Position(), 255);
    EXPECT_EQ(seen, (std::vector<int>{5, 50, 255}));
    // A drag by the user fires it too.
    static_cast<QSlider*>(t->widget())->setValue(100);
    EXPECT_EQ(seen.back(), 100);
}

// Trace of the count: 12 is clamped to Max 9 (change 1), 9 again is no change, and -3 is clamped
// to 0 (change 2).
TEST_F(WindowTest, ScrollBarClampsAndFiresOnlyOnARealChange) {
    auto* s = new TScrollBar(form);
    s->SetParent(form);
    int changes = 0;
    s->OnChange = [&](TObject*) { ++changes; };
    s->SetMax(9);
    s->SetPosition(12);
    EXPECT_EQ(s->Position(), 9);
    s->SetPosition(9);
    s->SetPosition(-3);
    EXPECT_EQ(s->Position(), 0);
    EXPECT_EQ(changes, 2);
    s->SetMax(0);
    EXPECT_EQ(s->Position(), 0);
    // In VCL's argument order of position, min and max, these arguments put Min 5 above Max 2, so
    // SetParams throws EInvalidOperation.
    EXPECT_THROW(s->SetParams(0, 5, 2), EInvalidOperation);
    // The widget is set to the position it already holds, so there is no real change and the count
    // stays at 2.
    static_cast<QScrollBar*>(s->widget())->setValue(0);
    EXPECT_EQ(changes, 2);
}

// Click on a button with a ModalResult writes that result into its form even when the form is not
// shown modally.
TEST_F(WindowTest, ButtonClickSetsTheModalResultOfItsForm) {
    auto* b = new TButton(form);
    b->SetParent(form);
    b->SetModalResult(mrOk);
    b->Click();
    EXPECT_EQ(form->ModalResult(), mrOk);
}

// One column 205 wide, no fixed cells and 130-pixel rows with 2-pixel lines, so each row starts
// 132 pixels below the previous one. OnDrawCell records every call and fills selected cells red
// and the rest blue, so pixels show the selection state.
class GridTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        grid = new TStringGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 225, 449);
        // With no border, cell rectangles start at the client origin, as the Rect(0, 0, 205, 130)
        // check below relies on.
        grid->SetBorderStyle(bsNone);
        grid->SetColCount(1);
        grid->SetFixedCols(0);
        grid->SetFixedRows(0);
        grid->SetRowCount(1);
        grid->SetDefaultColWidth(205);
        grid->SetDefaultRowHeight(130);
        grid->SetGridLineWidth(2);
        grid->SetScrollBars(ssVertical);
        // With default drawing off, only the owner's fill appears in the cells, so the red and
        // blue pixel checks see nothing else.
        grid->SetDefaultDrawing(false);
        grid->OnDrawCell = [this](TObject*, int col, int row, const TRect& r, TGridDrawState s) {
            drawn.push_back({col, row, r, s});
            grid->Canvas()->Brush()->SetColor(s & gdSelected ? clRed : clBlue);
            grid->Canvas()->FillRect(r);
        };
        form->SetBounds(0, 0, 300, 500);
        show();
    }
    struct cell {
        int col, row;
        TRect rect;
        TGridDrawState state;
    };
    TStringGrid* grid = nullptr;
    std::vector<cell> drawn;
};

TEST_F(GridTest, OwnerDrawsTheVisibleRowsWithTheCurrentRowSelected) {
    grid->SetRowCount(10);
    grid->SetRow(1);
    // This drops the calls made while showing and changing rows, so drawn holds only the Repaint
    // pass in top-to-bottom order.
    drawn.clear();
    grid->Repaint();
    ASSERT_GE(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].row, 0);
    EXPECT_EQ(drawn[0].rect, Rect(0, 0, 205, 130));
    // Row 1 starts at 132, after row 0's 130 pixels and the 2-pixel line, and ends at 262.
    EXPECT_EQ(drawn[1].rect, Rect(0, 132, 205, 262));
    EXPECT_EQ(drawn[0].state & gdSelected, 0u);
    EXPECT_NE(drawn[1].state & gdSelected, 0u);
    const QImage img = grab_client();
    EXPECT_EQ(pixel(img, 10, 10), clBlue);
    EXPECT_EQ(pixel(img, 10, 140), clRed);
}

TEST_F(GridTest, SettingRowScrollsItIntoViewAndShrinkingClampsIt) {
    grid->SetRowCount(10);
    grid->SetRow(9);
    // With 3 visible rows, selecting the last of 10 scrolls so it sits at the bottom: TopRow
    // becomes 7.
    EXPECT_EQ(grid->TopRow(), 10 - grid->VisibleRowCount());
    grid->SetRowCount(3);
    EXPECT_EQ(grid->Row(), 2);
    // A row count of 0 is raised to 1, and Row is clamped to 0.
    grid->SetRowCount(0);
    EXPECT_EQ(grid->RowCount(), 1);
    EXPECT_EQ(grid->Row(), 0);
}

TEST_F(GridTest, LeftPressSelectsTheRowBeforeTheHandlersAndDoubleClickFollows) {
    grid->SetRowCount(5);
    std::vector<std::string> log;
    grid->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
        log.push_back("down row " + std::to_string(grid->Row()));
    };
    grid->OnDblClick = [&](TObject*) { log.push_back("dbl row " + std::to_string(grid->Row())); };
    // A right press at y 140 lies over row 1 but does not select it, so the first log entry still
    // reads row 0.
    QTest::mouseClick(grid->widget(), Qt::RightButton, {}, QPoint(20, 140));
    // The first left press selects row 1 before OnMouseDown runs. The log may hold further entries
    // after the third, hence ASSERT_GE.
    double_click(grid->widget(), QPoint(20, 140));
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "down row 0");
    EXPECT_EQ(log[1], "down row 1");
    EXPECT_EQ(log[2], "dbl row 1");
}

// Rows 132 pixels apart (130 and a 2-pixel line), one column 205 wide and its line: the same point maps
// to the row drawn there, however far the grid has scrolled.
TEST_F(GridTest, MouseToCellFindsTheCellDrawnUnderThePointAtAnyScroll) {
    // Each case scrolls to `top` and maps the point. For example, top 4 at y 300: 300 / 132 = 2,
    // so row 4 + 2 = 6. At top 7, y 400 would be row 10, which does not exist, so both results are
    // -1. x 206 falls on the column's line and still maps to column 0; x 208 is past it.
    grid->SetRowCount(10);
    ASSERT_EQ(grid->VisibleRowCount(), 3);
    struct {
        int top, x, y, col, row;
    } cases[] = {
        {0, 10, 10, 0, 0},  {0, 10, 140, 0, 1},   {0, 206, 10, 0, 0}, {0, 208, 10, -1, -1},
        {4, 10, 10, 0, 4},  {4, 200, 300, 0, 6},  {4, 10, 400, 0, 7}, {7, 10, 10, 0, 7},
        {7, 10, 270, 0, 9}, {7, 10, 400, -1, -1},
    };
    for (const auto& c : cases) {
        grid->SetTopRow(c.top);
        // Starting at -2 means a call that left an output unwritten cannot pass as a -1 result.
        int col = -2, row = -2;
        grid->MouseToCell(c.x, c.y, col, row);
        EXPECT_EQ(col, c.col) << c.top << " " << c.x << "," << c.y;
        EXPECT_EQ(row, c.row) << c.top << " " << c.x << "," << c.y;
    }
}

// The lines go under every cell, whatever brush the owner's drawing of the cell before left behind.
TEST_F(GridTest, LinesPartEveryRowAfterAnOwnerDrawingThatClearsTheBrush) {
    // The handler ends with a clear brush, which the grid's own line painting must not inherit.
    grid->OnDrawCell = [this](TObject*, int, int, const TRect& r, TGridDrawState) {
        grid->Canvas()->Brush()->SetColor(clBlue);
        grid->Canvas()->FillRect(r);
        grid->Canvas()->Brush()->SetStyle(bsClear);
    };
    // A green grid colour makes a missing line show as green instead of matching clSilver by
    // chance.
    grid->SetColor(clGreen);
    grid->SetRowCount(10);
    grid->SetTopRow(2);
    grid->Repaint();
    const QImage img = grab_client();
    // With TopRow 2, the visible cells span y 0–130, 132–262 and 264–394. x 205 is the vertical
    // line right of each cell, and y + 71 (131, 263, 395) falls on the horizontal line below each
    // cell.
    for (int y : {60, 192, 324}) {
        EXPECT_EQ(pixel(img, 205, y), clSilver) << "right of the cell at " << y;
        EXPECT_EQ(pixel(img, 100, y + 71), clSilver) << "below the cell at " << y;
    }
}

// Showing the form fires OnShow of the first page, which is active by default. Switching pages
// then fires it for page 1, so the log holds both in that order.
TEST_F(WindowTest, TabSheetOnShowFiresWhenItsPageBecomesVisible) {
    auto* pc = new TPageControl(form);
    pc->SetParent(form);
    pc->SetBounds(0, 0, 300, 200);
    TTabSheet* sheets[3];
    for (int i = 0; i < 3; ++i) {
        sheets[i] = new TTabSheet(form);
        sheets[i]->SetCaption("page " + std::to_string(i));
        sheets[i]->SetPageControl(pc);
        sheets[i]->OnShow = [this, i](TObject*) { log.push_back("show " + std::to_string(i)); };
    }
    show();
    EXPECT_EQ(pc->ActivePageIndex(), 0);
    pc->SetActivePage(sheets[1]);
    EXPECT_EQ(log, (std::vector<std::string>{"show 0", "show 1"}));
    EXPECT_EQ(pc->ActivePage(), sheets[1]);
}

// After the resize, the right- and bottom-anchored button moves by the same 100 and 60 pixels that
// the fully anchored panel grows by (left 200 to 300, width 280 to 380).
TEST_F(WindowTest, AnchoredControlsFollowTheirParentsSize) {
    auto* right = new TButton(form);
    right->SetParent(form);
    right->SetBounds(200, 150, 50, 20);
    right->SetAnchors(akRight | akBottom);
    auto* wide = new TPanel(form);
    wide->SetParent(form);
    wide->SetBounds(10, 10, 280, 100);
    wide->SetAnchors(akLeft | akTop | akRight | akBottom);
    form->SetClientWidth(400);
    form->SetClientHeight(260);
    EXPECT_EQ(right->Left(), 300);
    EXPECT_EQ(right->Top(), 210);
    EXPECT_EQ(wide->Width(), 380);
    EXPECT_EQ(wide->Height(), 160);
}

TEST_F(WindowTest, PopupMenuFiresOnPopupAndItemsRunOnClick) {
    auto* menu = new TPopupMenu(form);
    auto* item = new TMenuItem(form);
    item->SetCaption("Удалить");
    item->SetShortCut(ShortCut(VK_DELETE, 0));
    menu->Items()->Add(item);
    auto* sep = new TMenuItem(form);
    sep->SetCaption("-");
    menu->Items()->Add(sep);
    int popups = 0, clicks = 0;
    menu->OnPopup = [&](TObject*) { ++popups; };
    item->OnClick = [&](TObject*) { ++clicks; };
    auto* box = new TPaintBox(form);
    box->SetParent(form);
    box->SetPopupMenu(menu);
    show();
    // The context menu request goes to the form's client area; it has to reach the paint box's
    // popup menu and fire OnPopup once.
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(10, 10), client()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(client(), &e);
    EXPECT_EQ(popups, 1);
    // Triggering the item's action stands in for choosing it from the menu.
    item->action()->trigger();
    EXPECT_EQ(clicks, 1);
    // The popup is closed so the following key press goes to the form rather than to an open menu.
    menu->Items()->submenu()->close();
    // The shortcut works while the form is active.
    form->widget()->activateWindow();
    QTest::keyClick(form->widget(), Qt::Key_Delete);
    EXPECT_EQ(clicks, 2);
    // A destroyed menu is dropped by the controls that showed it.
    delete menu;
    EXPECT_EQ(box->PopupMenu(), nullptr);
}

// A "-" item is a separator line: no text is drawn in its place, and it is lower than an item.
TEST_F(WindowTest, APopupSeparatorIsALineWithoutText) {
    auto* menu = new TPopupMenu(form);
    for (const char* caption : {"Печать", "-", "Удалить"}) {
        auto* item = new TMenuItem(form);
        item->SetCaption(caption);
        menu->Items()->Add(item);
    }
    QMenu* popup = menu->Items()->submenu();
    // Item 1 is the "-" entry; its action is marked as a separator with no text, while Caption
    // still returns "-".
    QAction* separator = menu->Items()->Items(1)->action();
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_TRUE(separator->text().isEmpty());
    EXPECT_EQ(menu->Items()->Items(1)->Caption(), "-");
    menu->Popup(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    const QImage picture = popup->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The grabbed popup is saved under the directory in this environment variable, or the current
    // directory, so it can be inspected after a run.
    const char* dir = std::getenv("TARVEX_TEST_ARTIFACTS");
    std::filesystem::create_directories(dir ? dir : ".");
    picture.save(QString::fromStdString(std::string(dir ? dir : ".") + "/popup_menu_separator.png"));
    const QRect line = popup->actionGeometry(separator);
    const QRect item = popup->actionGeometry(menu->Items()->Items(0)->action());
    // The separator's row must be less than half the height of an ordinary item's row.
    EXPECT_LT(line.height(), item.height() / 2);
    // Text would leave dark pixels over several rows; the line is one or two rows.
    int dark_rows = 0;
    for (int y = line.top(); y <= line.bottom(); ++y) {
        bool dark = false;
        for (int x = line.left(); x <= line.right(); ++x)
            dark = dark || qGray(picture.pixel(x, y)) < 160;
        dark_rows += dark;
    }
    EXPECT_LE(dark_rows, 2);
    popup->close();
}

// The label starts with its right edge at 100 + 200 = 300, and with autosize on, each new caption
// resizes it leftwards so that edge stays at 300.
TEST_F(WindowTest, AutoSizedRightJustifiedLabelKeepsItsRightEdge) {
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetBounds(100, 10, 200, 20);
    label->SetAlignment(taRightJustify);
    label->SetCaption("50");
    EXPECT_EQ(label->Left() + label->Width(), 300);
    label->SetCaption("120");
    EXPECT_EQ(label->Left() + label->Width(), 300);
    // With autosize off, a long caption no longer changes the width that was set.
    label->SetAutoSize(false);
    label->SetWidth(52);
    label->SetCaption("ограничение, км/ч");
    EXPECT_EQ(label->Width(), 52);
}

TEST_F(WindowTest, LabelsTakeTheSizeOfTheirTextAndTheParentsFontAndColour) {
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetColor(0x00A55D00);
    TFont f;
    f.SetName("Arial");
    f.SetHeight(-20);
    f.SetColor(clWhite);
    // The label created below has no font of its own, so it takes the panel's font, and its size
    // follows its text in that font.
    panel->SetFont(&f);
    auto* label = new TLabel(form);
    label->SetParent(panel);
    label->SetCaption("ограничение");
    EXPECT_EQ(label->Font()->Height(), -20);
    EXPECT_GT(label->Width(), 60);
    EXPECT_GE(label->Height(), 20);
    // A font of its own stops following the parent.
    label->Font()->SetHeight(-11);
    f.SetHeight(-30);
    panel->SetFont(&f);
    EXPECT_EQ(label->Font()->Height(), -11);
    show();
    const QImage img = grab_client();
    // The label's top-right pixel, in client coordinates, must show the panel's colour, so the
    // label paints nothing of its own colour around its text.
    EXPECT_EQ(pixel(img, panel->Left() + label->Left() + label->Width() - 1, panel->Top() + label->Top()),
              0x00A55D00);
}

} // namespace
