// Mouse, key and focus events reach the controls in VCL's order, and a throwing handler is shown
// without ending the loop.

#include "window_fixture.h"

#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

#include <QEventLoop>
#include <QTimer>
#include <stdexcept>

using namespace vcl_test;

namespace {

// Left is "L", right is "R", and any other button is logged as "M".
std::string button_name(TMouseButton b) {
    return b == mbLeft ? "L" : b == mbRight ? "R" : "M";
}

// Records the mouse events of a control into a log, with the position.
template <class C> void record_mouse(C* c, std::vector<std::string>& log) {
    // The handlers capture `log` by reference, so the vector must outlive the control's events.
    // ssDouble marks the press that completes a double click.
    c->OnMouseDown = [&log](TObject*, TMouseButton b, TShiftState s, int x, int y) {
        log.push_back("down " + button_name(b) + ((s & ssDouble) ? " dbl " : " ") + std::to_string(x) + "," +
                      std::to_string(y));
    };
    c->OnMouseUp = [&log](TObject*, TMouseButton b, TShiftState, int x, int y) {
        log.push_back("up " + button_name(b) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    c->OnClick = [&log](TObject*) { log.push_back("click"); };
    c->OnDblClick = [&log](TObject*) { log.push_back("dblclick"); };
    c->OnMouseEnter = [&log](TObject*) { log.push_back("enter"); };
    c->OnMouseLeave = [&log](TObject*) { log.push_back("leave"); };
}

class MouseOrder : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The box sits at (50,40) and is 100 by 60, so client point (60,50) is (10,10) in the
        // box's coordinates.
        box = new TPaintBox(form);
        box->SetParent(form);
        box->SetBounds(50, 40, 100, 60);
        record_mouse(box, log);
        show();
    }
    TPaintBox* box = nullptr;
};

TEST_F(MouseOrder, PressAndReleaseGiveDownClickUpInControlCoordinates) {
    QTest::mousePress(client(), Qt::LeftButton, {}, QPoint(60, 50));
    QTest::mouseRelease(client(), Qt::LeftButton, {}, QPoint(61, 52));
    // OnClick comes between OnMouseDown and OnMouseUp. The release point (61,52) is reported as
    // (11,12).
    EXPECT_EQ(log, (std::vector<std::string>{"down L 10,10", "click", "up L 11,12"}));
}

TEST_F(MouseOrder, DoubleClickGivesDblClickThenDownWithoutASecondClick) {
    double_click(client(), QPoint(60, 50));
    // The second press produces OnDblClick first, then a down flagged double, and no second
    // OnClick.
    EXPECT_EQ(log, (std::vector<std::string>{"down L 10,10", "click", "up L 10,10", "dblclick",
                                             "down L dbl 10,10", "up L 10,10"}));
}

TEST_F(MouseOrder, ReleaseOutsideGoesToThePressedControlWithoutAClick) {
    QTest::mousePress(client(), Qt::LeftButton, {}, QPoint(60, 50));
    QTest::mouseRelease(client(), Qt::LeftButton, {}, QPoint(250, 150));
    // The release at (250,150) is outside the box but still goes to it as (200,110), and OnClick
    // is not fired.
    EXPECT_EQ(log, (std::vector<std::string>{"down L 10,10", "up L 200,110"}));
}

TEST_F(MouseOrder, RightButtonGivesNoClick) {
    QTest::mouseClick(client(), Qt::RightButton, {}, QPoint(60, 50));
    EXPECT_EQ(log, (std::vector<std::string>{"down R 10,10", "up R 10,10"}));
}

TEST_F(MouseOrder, PointerEnteringAndLeavingAGraphicControlIsReported) {
    QTest::mouseMove(client(), QPoint(10, 10));
    QTest::mouseMove(client(), QPoint(60, 50));
    QTest::mouseMove(client(), QPoint(70, 55));
    QTest::mouseMove(client(), QPoint(200, 150));
    // Points (60,50) and (70,55) are both inside the box, so the second move gives no further
    // "enter"; (200,150) lies outside it.
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "leave"}));
}

TEST_F(MouseOrder, PressesOnAControlDoNotReachTheForm) {
    int form_downs = 0;
    form->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++form_downs; };
    QTest::mouseClick(client(), Qt::LeftButton, {}, QPoint(60, 50));
    EXPECT_EQ(form_downs, 0);
    // (5,5) lies outside the paint box, so only this press reaches the form's handler.
    QTest::mouseClick(client(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(form_downs, 1);
}

TEST_F(WindowTest, CustomControlHearsThePointerAndPaintsThroughItsCanvas) {
    struct Painted : TCustomControl {
        using TCustomControl::TCustomControl;
        // This fills the control's top-left 10 by 10 pixels in its own coordinates. Placed at
        // (100,50), that is client (100..109, 50..59), so (105,55) is red and (120,70) shows the
        // clBtnFace background.
        void Paint() override {
            Canvas()->Brush()->SetColor(clRed);
            Canvas()->FillRect(Rect(0, 0, 10, 10));
        }
    };
    auto* c = new Painted(form);
    c->SetParent(form);
    c->SetBounds(100, 50, 60, 40);
    record_mouse(c, log);
    show();
    QTest::mouseMove(client(), QPoint(10, 10));
    QTest::mouseMove(client(), QPoint(120, 60));
    QTest::mouseMove(client(), QPoint(10, 10));
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "leave"}));
    const QImage img = grab_client();
    EXPECT_EQ(pixel(img, 105, 55), clRed);
    EXPECT_EQ(pixel(img, 120, 70), ColorToRGB(clBtnFace));
}

TEST_F(WindowTest, ButtonReportsAnyMouseButtonAndClicksBeforeMouseUp) {
    auto* b = new TButton(form);
    b->SetParent(form);
    b->SetBounds(10, 10, 80, 30);
    record_mouse(b, log);
    show();
    QTest::mouseClick(b->widget(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(b->widget(), Qt::RightButton, {}, QPoint(5, 5));
    // The right button also gives down and up events on a button, but only the left one fires
    // OnClick, and it does so before OnMouseUp.
    EXPECT_EQ(log, (std::vector<std::string>{"down L 5,5", "click", "up L 5,5", "down R 5,5", "up R 5,5"}));
}

TEST_F(WindowTest, KeyPreviewShowsTheFormTheKeyFirstAndZeroConsumesIt) {
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    form->SetKeyPreview(true);
    // Setting `key` to 0 for Space consumes it: the edit's OnKeyDown is skipped and no space is
    // typed. The edit's OnKeyUp still fires, as the expected log shows.
    form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        log.push_back("form " + std::to_string(key));
        if (key == VK_SPACE) key = 0;
    };
    edit->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { log.push_back("edit " + std::to_string(key)); };
    edit->OnKeyUp = [&](TObject*, WORD& key, TShiftState) {
        log.push_back("edit up " + std::to_string(key));
    };
    show();
    edit->SetFocus();
    ASSERT_TRUE(wait_for([&] { return edit->Focused(); }));
    QTest::keyClick(edit->widget(), Qt::Key_A);
    QTest::keyClick(edit->widget(), Qt::Key_Space);
    // The keypad plus arrives as key code 107 and types '+', so the text ends as "a+".
    QTest::keyClick(edit->widget(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(log, (std::vector<std::string>{"form 65", "edit 65", "edit up 65", "form 32", "edit up 32",
                                             "form 107", "edit 107", "edit up 107"}));
    EXPECT_EQ(edit->Text(), "a+");
}

TEST_F(WindowTest, UnusedKeysOfAFocusedControlReachTheFormOnceAsPreview) {
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetTabStop(true);
    form->SetKeyPreview(true);
    form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { log.push_back("form " + std::to_string(key)); };
    panel->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        log.push_back("panel " + std::to_string(key));
    };
    show();
    panel->SetFocus();
    ASSERT_TRUE(wait_for([&] { return panel->Focused(); }));
    QTest::keyClick(panel->widget(), Qt::Key_F1);
    // F1 (112) is seen once by the form as preview, then by the panel. The form does not get it a
    // second time after the panel leaves it unused.
    EXPECT_EQ(log, (std::vector<std::string>{"form 112", "panel 112"}));
}

TEST_F(WindowTest, HeldKeyRepeatsKeyDownsButNotKeyUps) {
    form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { log.push_back("down " + std::to_string(key)); };
    form->OnKeyUp = [&](TObject*, WORD& key, TShiftState) { log.push_back("up " + std::to_string(key)); };
    show();
    QWidget* w = form->widget();
    w->setFocus();
    QTest::sendKeyEvent(QTest::KeyAction::Press, w, Qt::Key_Space, ' ', {});
    // The true argument marks these events as auto-repeat. The repeated release must be dropped,
    // and the repeated press must give a second OnKeyDown.
    QKeyEvent repeat_up(QEvent::KeyRelease, Qt::Key_Space, {}, " ", true);
    QApplication::sendEvent(w, &repeat_up);
    QKeyEvent repeat_down(QEvent::KeyPress, Qt::Key_Space, {}, " ", true);
    QApplication::sendEvent(w, &repeat_down);
    QTest::sendKeyEvent(QTest::KeyAction::Release, w, Qt::Key_Space, ' ', {});
    EXPECT_EQ(log, (std::vector<std::string>{"down 32", "down 32", "up 32"}));
}

TEST_F(WindowTest, ReturnClicksTheDefaultButton) {
    auto* ok = new TButton(form);
    ok->SetParent(form);
    ok->SetDefault(true);
    ok->OnClick = [&](TObject*) { log.push_back("ok"); };
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetTop(50);
    show();
    edit->SetFocus();
    ASSERT_TRUE(wait_for([&] { return edit->Focused(); }));
    // Return in the focused edit clicks the Default button, although the focus is not on it.
    QTest::keyClick(edit->widget(), Qt::Key_Return);
    EXPECT_EQ(log, std::vector<std::string>{"ok"});
}

TEST_F(WindowTest, FocusChangesFireEnterAndExit) {
    auto* a = new TEdit(form);
    auto* b = new TEdit(form);
    a->SetParent(form);
    b->SetParent(form);
    b->SetTop(40);
    a->OnEnter = [&](TObject*) { log.push_back("enter a"); };
    a->OnExit = [&](TObject*) { log.push_back("exit a"); };
    b->OnEnter = [&](TObject*) { log.push_back("enter b"); };
    show();
    a->SetFocus();
    ASSERT_TRUE(wait_for([&] { return a->Focused(); }));
    b->SetFocus();
    ASSERT_TRUE(wait_for([&] { return b->Focused(); }));
    // The focus change from a to b fires a's OnExit before b's OnEnter.
    EXPECT_EQ(log, (std::vector<std::string>{"enter a", "exit a", "enter b"}));
}

// `name` becomes the test's name, `raise` throws one kind of exception, and `shown` is the text
// the box must show for it.
struct thrown_case {
    const char* name;
    std::function<void()> raise;
    const char* shown;
};

class HandlerExceptions : public WindowTest, public ::testing::WithParamInterface<thrown_case> {};

TEST_P(HandlerExceptions, AreShownAndTheLoopGoesOn) {
    box_recorder boxes;
    Application->SetTitle("tarvex");
    auto* b = new TButton(form);
    b->SetParent(form);
    int clicks = 0;
    b->OnClick = [&](TObject*) {
        ++clicks;
        GetParam().raise();
    };
    show();
    // The second click proves the loop survived the first exception. Each click must bring one box
    // captioned with the title and a stop icon.
    QTest::mouseClick(b->widget(), Qt::LeftButton);
    QTest::mouseClick(b->widget(), Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].text, GetParam().shown);
    EXPECT_EQ(boxes.boxes[0].caption, "tarvex");
    EXPECT_EQ(boxes.boxes[0].type, MB_OK | MB_ICONSTOP);
}

// A period is appended to the message unless it already ends in one. A thrown C string and a
// std::exception show their text, and a throw of a non-text value such as an int shows an empty
// box.
INSTANTIATE_TEST_SUITE_P(
    Kinds, HandlerExceptions,
    ::testing::Values(thrown_case{"vcl", [] { throw Exception("Ошибка записи"); }, "Ошибка записи."},
                      thrown_case{"text", [] { throw "error: pointer to null refobject"; },
                                  "error: pointer to null refobject."},
                      thrown_case{"standard", [] { throw std::runtime_error("disk full"); }, "disk full."},
                      thrown_case{"ending_in_period", [] { throw Exception("Done."); }, "Done."},
                      thrown_case{"other", [] { throw 42; }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, TimerExceptionsAreShownAndTheTimerKeepsFiring) {
    box_recorder boxes;
    auto* t = new TTimer(form);
    int ticks = 0;
    t->SetInterval(10);
    t->OnTimer = [&](TObject*) {
        ++ticks;
        throw Exception("tick");
    };
    ASSERT_TRUE(wait_for([&] { return ticks >= 3; }));
    t->SetEnabled(false);
    // Every tick threw, so there must be exactly one box per tick, counted after the timer has
    // stopped.
    EXPECT_EQ(boxes.boxes.size(), std::size_t(ticks));
}

TEST_F(WindowTest, ATimerWhoseHandlerWaitsInAModalLoopKeepsFiringThere) {
    auto* t = new TTimer(form);
    t->SetInterval(10);
    int inside = 0, depth = 0;
    t->OnTimer = [&](TObject*) {
        // A call at depth > 0 is the timer firing again while the outer call still waits in its
        // loop.
        if (depth > 0) {
            ++inside;
            return;
        }
        // What a message box does: a loop of its own until it is answered.
        ++depth;
        QEventLoop box;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            // This polls every 5 ms and ends the inner loop once three nested ticks were seen.
            if (inside >= 3) box.quit();
        });
        answer.start(5);
        // The ten-second single shot ends the inner loop anyway, so a timer that never fires
        // cannot hang the test.
        QTimer::singleShot(10000, &box, &QEventLoop::quit);
        box.exec();
        --depth;
    };
    ASSERT_TRUE(wait_for([&] { return inside >= 3; }));
    t->SetEnabled(false);
    EXPECT_GE(inside, 3) << "the timer stood still while its handler's box was open";
}

} // namespace
