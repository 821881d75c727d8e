// The windows of a disc burn: the progress window driven from inside its modal loop while a burn
// runs on another thread, and the question where a disc image goes.

#include "tests/platform/vcl/window_fixture.h"

#include "platform/shell/burn_interaction.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl_hooks/burn_dialogs.h"
#include "tests/platform/vcl/window_testing.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace vcl_test;
using tvx::shell::burn_progress;

namespace {

// Finds a component the form owns by name; it returns null when the name is missing or the type
// differs, so callers assert before using the result.
template <class T> T* part(TCustomForm* form, const char* name) {
    return dynamic_cast<T*>(form->FindComponent(name));
}

class BurnDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // Empties the burn windows and keeps the old set, so install_burn_dialogs puts in its own
        // windows and TearDown can restore the old set.
        previous = tvx::shell::set_burn_windows({});
        vcl::install_burn_dialogs();
    }
    void TearDown() override {
        // The modal hook and the save-dialog handler captured this test's locals, so both are
        // cleared before the old windows return.
        Application->OnModalBegin = {};
        vcl::set_save_dialog_handler({});
        tvx::shell::set_burn_windows(previous);
    }
    // Shows the progress window over a burn that writes half, then waits for `release` to end.
    void run_burn(const std::function<void(TCustomForm*)>& act) {
        int shown = 0;
        // OnModalBegin runs inside the progress window's modal loop on the test thread, so act can
        // inspect and click the window while the burn thread waits.
        Application->OnModalBegin = [&](TCustomForm* f) {
            ++shown;
            act(f);
        };
        // The burn thread spins until the test sets release or Cancel sets cancel_requested; its
        // finish call then lets the window close itself, and show_progress returns.
        std::thread burn([this] {
            progress.begin_step("Запись диска");
            progress.set_fraction(0.5);
            while (!release.load() && !progress.cancel_requested())
                std::this_thread::yield();
            progress.finish();
        });
        // Blocks in the modal loop until the burn finishes; join is still needed because the
        // thread may be returning from finish.
        tvx::shell::current_burn_windows().show_progress(nullptr, progress);
        burn.join();
        // shown counts modal loops, so exactly one progress window must have come up.
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(progress.finished());
    }

    tvx::shell::burn_windows previous;
    burn_progress progress;
    std::atomic<bool> release{false};
};

TEST_F(BurnDialogs, ProgressShowsTheStepAndBarAndClosesItselfWhenTheBurnEnds) {
    run_burn([&](TCustomForm* f) {
        EXPECT_EQ(f->Caption(), "Запись CD");
        auto* step = part<TLabel>(f, "Step");
        auto* bar = part<TPanel>(f, "Bar");
        ASSERT_TRUE(step && bar);
        // The window appears and the step text arrives through the message loop, so the test waits
        // for both.
        ASSERT_TRUE(wait_for([&] { return f->widget()->isVisible() && step->Caption() == "Запись диска"; }));
        // At fraction 0.5 the bar is half the frame's width less one pixel; for example, a frame
        // 300 wide gives a bar 149 wide.
        EXPECT_EQ(bar->Width(), part<TPanel>(f, "BarFrame")->Width() / 2 - 1);
        const char* dir = std::getenv("TARVEX_TEST_ARTIFACTS");
        const std::filesystem::path out = std::filesystem::path(dir ? dir : ".") / "burn_progress.png";
        std::filesystem::create_directories(out.parent_path());
        EXPECT_TRUE(vcl::testing::save_picture(f, out.string()));
        // (20,44) lies in the filled half of the bar and (300,44) lies past it, both in the form's
        // client area.
        EXPECT_EQ(vcl::testing::pixel_at(f, 20, 44), TColor(0x00C08000)) << "the filled half of the bar";
        EXPECT_NE(vcl::testing::pixel_at(f, 300, 44), TColor(0x00C08000)) << "the rest";
        // Lets the burn end on its own, so the window closes without a cancel.
        release = true;
    });
    EXPECT_FALSE(progress.cancel_requested());
}

TEST_F(BurnDialogs, CancelAsksTheBurnToStopAndTheWindowWaitsForIt) {
    run_burn([&](TCustomForm* f) {
        auto* cancel = part<TButton>(f, "CancelButton");
        ASSERT_TRUE(cancel);
        ASSERT_TRUE(wait_for([&] { return f->widget()->isVisible(); }));
        vcl::testing::click(cancel, 10, 10);
        // The click only asks the burn to stop. It disables the button and changes the step text,
        // and the window stays up until the burn thread sees the request and finishes.
        EXPECT_TRUE(progress.cancel_requested());
        EXPECT_FALSE(cancel->Enabled());
        EXPECT_EQ(part<TLabel>(f, "Step")->Caption(), "Запись прерывается...");
    });
}

TEST_F(BurnDialogs, TheImageFileIsAnIsoFileTheOperatorChoseOrNothing) {
    auto choose = tvx::shell::current_burn_windows().choose_image_file;
    struct {
        bool accept;
        std::string typed;
        std::optional<std::string> expected;
    } cases[] = {
        {true, "/media/usb/disc", "/media/usb/disc.iso"},
        {true, "/media/usb/disc.iso", "/media/usb/disc.iso"},
        {false, "/media/usb/disc.iso", std::nullopt},
    };
    // For each case the handler plays the operator: it checks for the overwrite prompt and the
    // *.iso filter, types a name, and accepts or cancels. A name without ".iso" gets the extension
    // added, and a cancel gives nullopt.
    for (const auto& c : cases) {
        vcl::set_save_dialog_handler([&](TSaveDialog& dialog) {
            EXPECT_TRUE(dialog.Options() & ofOverwritePrompt);
            EXPECT_EQ(dialog.Filter(), "Образ диска|*.iso");
            dialog.SetFileName(c.typed);
            return c.accept;
        });
        EXPECT_EQ(choose(nullptr), c.expected) << c.typed;
    }
}

} // namespace
