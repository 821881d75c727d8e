/*
 * Registers a quality dialog with the codec layer and builds a fresh modal form for each call. The
 * codecs call quality_dialog_on_window_thread, which runs show_quality_dialog directly on the
 * window thread or blocks the calling thread while the window thread runs it. A missing or closing
 * application, or a failure, gives false. quality is written only when the user confirms with OK.
 */
#include "platform/vcl_hooks/codec_dialogs.h"

#include "platform/vcl/comctrls.h"
#include "platform/vcl/form_building.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/widget_bridge.h"
#include "platform/vfw/codec_dialog.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <algorithm>
#include <memory>
#include <string>

namespace vcl {

namespace {

// Returns the form that holds the live control for owner, or null when there is none.
TCustomForm* form_of(HWND owner) {
    TWinControl* control = TWinControl::FromHandle(owner);
    return control_alive(control) ? GetParentForm(control) : nullptr;
}

// Returns true and writes the bar's position to quality only on OK. Cancel, Escape and the close
// box leave quality unchanged.
bool show_quality_dialog(HWND owner, const std::u16string& description, int& quality) {
    // Not owned by the owner's form, which could otherwise destroy it under its own modal loop.
    const vcl::owned_form<> dialog(new TForm(nullptr));
    TForm* form = dialog.get();
    form->SetBorderStyle(bsDialog);
    form->SetCaption(from_qt(QString::fromStdU16String(description)));
    form->SetClientWidth(300);
    form->SetClientHeight(112);
    if (TCustomForm* over = form_of(owner))
        form->SetBounds(over->Left() + (over->Width() - form->Width()) / 2,
                        over->Top() + (over->Height() - form->Height()) / 2, form->Width(), form->Height());
    else
        form->SetPosition(poMainFormCenter);
    // Key preview sends keys to the form first, so Escape cancels whatever control has focus.
    // Setting key to 0 keeps the key from reaching that control.
    form->SetKeyPreview(true);
    form->OnKeyDown = [form](TObject*, WORD& key, TShiftState) {
        if (key != VK_ESCAPE) return;
        key = 0;
        form->SetModalResult(mrCancel);
    };

    auto* label = vcl::place_named<TLabel>(form, form, "QualityLabel", 12, 14, 60, 16);
    label->SetCaption("Quality");
    auto* value = vcl::place_named<TLabel>(form, form, "QualityValue", 228, 14, 60, 16);
    value->SetAutoSize(false);
    value->SetAlignment(taRightJustify);
    auto* bar = vcl::place_named<TTrackBar>(form, form, "QualityBar", 8, 34, 284, 32);
    // Out-of-range input is clamped for display, so 0 shows as 1 and 150 as 100. The clamped value
    // becomes quality only if the user presses OK.
    bar->SetParams(std::clamp(quality, 1, 100), 1, 100);
    bar->SetFrequency(10);
    bar->SetPageSize(10);
    value->SetCaption(std::to_string(bar->Position()));
    // Keeps the number beside the bar in step with the bar while it is dragged.
    bar->OnChange = [bar, value](TObject*) { value->SetCaption(std::to_string(bar->Position())); };

    auto* ok = vcl::place_named<TButton>(form, form, "OkButton", 134, 76, 75, 25);
    ok->SetCaption("OK");
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    auto* cancel = vcl::place_named<TButton>(form, form, "CancelButton", 217, 76, 75, 25);
    cancel->SetCaption("Cancel");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);

    if (form->ShowModal() != mrOk) return false;
    quality = bar->Position();
    return true;
}

// Windows belong to the window thread: a dialog asked for elsewhere is shown there. A failure is
// shown by the application object and counts as a cancel.
bool quality_dialog_on_window_thread(HWND owner, const std::u16string& description, int& quality) {
    // With no application, or one shutting down, there is no window thread to show the dialog on,
    // so the call counts as a cancel.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown()) return false;
    bool confirmed = false;
    auto show = [&] { guarded([&] { confirmed = show_quality_dialog(owner, description, quality); }); };
    // BlockingQueuedConnection makes the caller wait until the lambda has run, which is why show
    // may capture locals by reference. On the window thread itself a blocking queued call would
    // deadlock, so the lambda is called directly there.
    if (QThread::currentThread() == app->thread())
        show();
    else
        QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
    return confirmed;
}

} // namespace

void install_codec_dialogs() {
    ensure_windows();
    tvx::vfw::set_quality_dialog(quality_dialog_on_window_thread);
}

} // namespace vcl
