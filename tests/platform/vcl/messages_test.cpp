// Control messages and focus in containers: the pointer's coming and going is heard by each control
// and, passed up, by every container around it; a container's OnEnter and OnExit fire as the focus
// comes into it or leaves it.

#include "tests/platform/vcl/window_fixture.h"
#include "tests/platform/vcl/window_testing.h"

#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

namespace {

using vcl_test::wait_for;
using vcl_test::WindowTest;

// A panel that logs the pointer messages it hears, with the name of the control they came from.
class listening_panel : public TPanel {
public:
    listening_panel(TComponent* owner, std::vector<std::string>& log) : TPanel(owner), log_(log) {}
    void Dispatch(TMessage& m) override {
        if (m.Msg == CM_MOUSEENTER || m.Msg == CM_MOUSELEAVE) {
            const auto* from = reinterpret_cast<TControl*>(m.LParam);
            log_.push_back(std::string(m.Msg == CM_MOUSEENTER ? "enter " : "leave ") +
                           (from ? from->Name() : "panel"));
        }
        TPanel::Dispatch(m);
    }

private:
    std::vector<std::string>& log_;
};

TEST_F(WindowTest, PointerMessagesReachTheControlAndEveryContainerAroundIt) {
    auto* outer = new listening_panel(form, log);
    outer->SetParent(form);
    outer->SetBounds(0, 0, 200, 100);
    auto* inner = new TPanel(form);
    inner->SetName("inner");
    inner->SetParent(outer);
    inner->SetBounds(10, 10, 150, 80);
    auto* box = new TPaintBox(form);
    box->SetName("box");
    box->SetParent(inner);
    box->SetBounds(10, 10, 40, 40);
    auto* edit = new TEdit(form);
    edit->SetName("edit");
    edit->SetParent(inner);
    edit->SetBounds(80, 10, 60, 21);
    int box_enters = 0;
    box->OnMouseEnter = [&](TObject*) { ++box_enters; };
    show();
    // Only the pointer moves below count, not where the window system's pointer happens to be.
    log.clear();

    vcl::testing::mouse_move(inner, 20, 20);
    vcl::testing::mouse_move(inner, 70, 70);
    vcl::testing::pointer_enter(edit);
    vcl::testing::pointer_leave(edit);
    EXPECT_EQ(log, (std::vector<std::string>{"enter inner", "leave inner", "enter inner", "leave inner"}));
    EXPECT_EQ(box_enters, 1);
}

TEST_F(WindowTest, ContainersHearTheFocusComeInAndGoOut) {
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 150, 80);
    auto* a = new TEdit(form);
    a->SetParent(panel);
    auto* b = new TEdit(form);
    b->SetParent(panel);
    b->SetTop(30);
    auto* outside = new TEdit(form);
    outside->SetParent(form);
    outside->SetTop(100);
    panel->OnEnter = [&](TObject*) { log.push_back("enter panel"); };
    panel->OnExit = [&](TObject*) { log.push_back("exit panel"); };
    a->OnEnter = [&](TObject*) { log.push_back("enter a"); };
    a->OnExit = [&](TObject*) { log.push_back("exit a"); };
    show();
    form->widget()->activateWindow();
    const auto focus = [&](TEdit* e) {
        e->SetFocus();
        ASSERT_TRUE(wait_for([&] { return e->Focused(); }));
    };
    focus(outside);
    log.clear();
    for (TEdit* e : {a, b, outside})
        focus(e);
    EXPECT_EQ(log, (std::vector<std::string>{"enter panel", "enter a", "exit a", "exit panel"}));
}

} // namespace
