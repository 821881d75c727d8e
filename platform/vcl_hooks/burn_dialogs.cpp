/*
 * Supplies the two burn windows that install_burn_dialogs hands to the shell: a save dialog that
 * returns the chosen image path, and a modal progress form driven by the shared burn_progress. The
 * progress form polls that object on a timer, updating the step label and the bar's width, and
 * ends its modal loop once the burn reports it has finished. The Cancel button and the close box
 * both go through one lambda that asks the burn to stop. show_progress waits on the burn after the
 * modal loop, before the form and its handlers are destroyed.
 */
#include "platform/vcl_hooks/burn_dialogs.h"

#include "platform/shell/burn_interaction.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/form_building.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/widget_bridge.h"

#include <QDir>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vcl {
namespace {

using tvx::shell::burn_progress;

constexpr int progress_width = 360;
constexpr int progress_height = 112;
// The bar sits inside the frame panel with a one-pixel margin on each side, so a full bar is
// bar_width - 2 = 334 pixels wide and bar_height - 2 = 16 tall.
constexpr int bar_left = 12, bar_top = 36, bar_width = 336, bar_height = 18;
// The form learns of progress, and of the end of the burn, only at this rate, so it can close up
// to about one interval after the burn ends.
constexpr unsigned refresh_ms = 100;
constexpr TColor bar_color = 0x00C08000; // a steady blue

// Returns the form that contains the live control whose handle is owner, or null when
// control_alive rejects the control found.
TCustomForm* form_of(HWND owner) {
    TWinControl* control = TWinControl::FromHandle(owner);
    return control_alive(control) ? GetParentForm(control) : nullptr;
}

// Centres by the form's current size, so the client size must be set before the call. For example,
// an owner form at Left 100 and width 800 with a form 400 wide gives Left 100 + (800 - 400) / 2 =
// 300.
void centre_over(TForm* form, HWND owner) {
    if (TCustomForm* over = form_of(owner))
        form->SetBounds(over->Left() + (over->Width() - form->Width()) / 2,
                        over->Top() + (over->Height() - form->Height()) / 2, form->Width(), form->Height());
    else
        form->SetPosition(poMainFormCenter);
}

// The owner handle is unused and the dialog has no parent. A cancelled dialog or an empty name
// gives nullopt.
std::optional<std::string> choose_image_file(HWND) {
    TSaveDialog dialog(nullptr);
    dialog.SetTitle("Записать образ диска");
    dialog.SetFilter("Образ диска|*.iso");
    dialog.SetDefaultExt("iso");
    dialog.SetFileName("clips.iso");
    dialog.SetInitialDir(QDir::homePath().toStdString());
    dialog.SetOptions(dialog.Options() | ofOverwritePrompt);
    if (!dialog.Execute() || dialog.FileName().empty()) return std::nullopt;
    std::filesystem::path file = dialog.FileName();
    // Covers a name that comes back with no extension at all, so "clips" becomes "clips.iso". A
    // name with another extension, such as "a.img", is kept as it is.
    if (!file.has_extension()) file += ".iso";
    return file.string();
}

void show_progress(HWND owner, burn_progress& progress) {
    // Not owned by the owner's form, which could otherwise destroy it under its own modal loop.
    const vcl::owned_form<> window(new TForm(nullptr));
    TForm* form = window.get();
    form->SetName("BurnProgress");
    form->SetBorderStyle(bsDialog);
    form->SetCaption("Запись CD");
    form->SetClientWidth(progress_width);
    form->SetClientHeight(progress_height);
    centre_over(form, owner);

    auto* step = vcl::place_named<TLabel>(form, form, "Step", bar_left, 12, bar_width, 16);
    auto* frame = vcl::place_named<TPanel>(form, form, "BarFrame", bar_left, bar_top, bar_width, bar_height);
    frame->SetBevelOuter(bvLowered);
    frame->SetCaption("");
    // The bar is a child of the frame, placed in the frame's coordinates, and starts at zero
    // width. Its width is the only thing refresh changes.
    auto* bar = new TPanel(form);
    bar->SetName("Bar");
    bar->SetParent(frame);
    bar->SetBevelOuter(bvNone);
    bar->SetCaption("");
    bar->SetColor(bar_color);
    bar->SetBounds(1, 1, 0, bar_height - 2);
    auto* cancel = vcl::place_named<TButton>(form, form, "CancelButton", progress_width - 87, 76, 75, 25);
    cancel->SetCaption("Отмена");
    cancel->SetCancel(true);

    // Asks the burn to stop, disables the button so it cannot be pressed again and replaces the
    // step text. The form still stays open until the burn reports that it has finished.
    auto ask_to_stop = [&progress, step, cancel] {
        progress.cancel();
        cancel->SetEnabled(false);
        step->SetCaption("Запись прерывается...");
    };
    cancel->OnClick = [ask_to_stop](TObject*) { ask_to_stop(); };
    // Closing is refused while the burn runs. The first refused close also asks the burn to stop;
    // later ones add nothing.
    form->OnCloseQuery = [&progress, ask_to_stop](TObject*, bool& can_close) {
        can_close = progress.finished();
        if (!can_close && !progress.cancel_requested()) ask_to_stop();
    };
    auto* timer = new TTimer(form);
    timer->SetInterval(refresh_ms);
    // Once the burn has finished, setting the modal result ends ShowModal. Otherwise it shows the
    // step, unless a cancel has replaced it, and sizes the bar: a fraction of 0.5 gives int(0.5 *
    // 334) = 167 pixels.
    auto refresh = [&progress, form, step, bar] {
        if (progress.finished()) {
            form->SetModalResult(mrOk);
            return;
        }
        if (!progress.cancel_requested()) step->SetCaption(progress.step());
        bar->SetWidth(int(progress.fraction() * (bar_width - 2)));
    };
    timer->OnTimer = [refresh](TObject*) { refresh(); };
    // Runs once before the loop, so the first step and bar show at once, and a burn that has
    // already finished never opens the window.
    refresh();
    if (!progress.finished()) form->ShowModal();
    // Waits even after a normal end, so the burn is over before the form and its captured handlers
    // go away.
    progress.wait();
}

} // namespace

// Runs at start on the window thread. The callback waits again after the guarded call, so a
// failure inside show_progress still does not return before the burn ends.
void install_burn_dialogs() {
    ensure_windows();
    tvx::shell::set_burn_windows({choose_image_file, [](HWND owner, burn_progress& progress) {
                                      guarded([&] { show_progress(owner, progress); });
                                      progress.wait();
                                  }});
}

} // namespace vcl
