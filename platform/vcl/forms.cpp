/*
 * Hosts VCL forms in Qt top-level widgets and runs the application's message loop. Each form owns
 * a FormFrame window holding a client Surface below an optional menu bar, which layout_client
 * keeps sized on show, resize and menu change. Closing goes through CloseQuery and OnClose, and
 * closing the main form terminates the application. ShowModal and Run both spin processEvents
 * until a result is set or Terminated is true; wake_message_loop posts an empty event so the wait
 * returns. Exceptions from handlers pass through guarded to HandleException, which shows them in a
 * message box.
 */
#include "platform/vcl/forms.h"

#include "platform/vcl/dialogs.h"
#include "platform/vcl/display_loss.h"
#include "platform/vcl/key_repeat.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/queued_task.h"
#include "platform/vcl/termination_signals.h"
#include "platform/vcl/widget_bridge.h"
#include "platform/win32/devicechange.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cerrno>

TApplication* Application = new TApplication;
TScreen* Screen = new TScreen;

// The top-level window of a form: its close box asks the form.
class FormFrame : public vcl::Hosted<QWidget> {
public:
    explicit FormFrame(TCustomForm* f) : Hosted<QWidget>(f), form_(f) {}

protected:
    void closeEvent(QCloseEvent* e) override {
        // The event is ignored so that Qt never hides the window itself; the form decides through
        // Close.
        e->ignore();
        if (control) vcl::guarded([&] { form_->Close(); });
    }
    void showEvent(QShowEvent* e) override {
        Hosted<QWidget>::showEvent(e);
        // The client is laid out once the window has its shown size.
        if (control) form_->layout_client();
    }

private:
    TCustomForm* form_;
};

namespace {

// Moves a form that would reach past the screen's work area onto it; one that fits stays put.
void keep_on_screen(TCustomForm* form) {
    // Only the primary screen is considered, and only in the normal state.
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s || form->WindowState() != wsNormal) return;
    const QRect area = s->availableGeometry();
    // The window system's frame around the form, once it is known (after the form was first shown).
    const QMargins frame =
        form->widget()->windowHandle() ? form->widget()->windowHandle()->frameMargins() : QMargins();
    const QRect outer = QRect(form->Left(), form->Top(), form->Width(), form->Height()).marginsAdded(frame);
    QPoint shift;
    // For example, with a work area of 0..1919 and an outer right edge at 2099, the shift is -180.
    if (outer.right() > area.right()) shift.rx() = area.right() - outer.right();
    if (outer.bottom() > area.bottom()) shift.ry() = area.bottom() - outer.bottom();
    // A form larger than the screen keeps its top-left corner, where its caption is, on it.
    if (outer.left() + shift.x() < area.left()) shift.rx() = area.left() - outer.left();
    if (outer.top() + shift.y() < area.top()) shift.ry() = area.top() - outer.top();
    if (!shift.isNull())
        form->SetBounds(form->Left() + shift.x(), form->Top() + shift.y(), form->Width(), form->Height());
}

} // namespace

// ---- TCustomForm

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
    vcl::ensure_windows();
    // The new frame has no parent and is not shown, so the form is created hidden until Show.
    vcl::WidgetBridge::change_visible(this, false);
    auto* frame = new FormFrame(this);
    client_ = new vcl::Surface(this);
    client_->setParent(frame);
    client_->setFocusPolicy(Qt::NoFocus);
    set_widget(frame);
    // The frame takes keyboard focus, while the client Surface never does.
    frame->setFocusPolicy(Qt::StrongFocus);
    apply_window_flags();
    layout_client();
    // A maximised form follows the screen when the display mode changes.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        QObject::connect(screen, &QScreen::availableGeometryChanged, client_, [this] {
            if (state_ == wsMaximized && widget()->isVisible()) cover_screen();
        });
}

TCustomForm::~TCustomForm() {
    // The menu must no longer notify a form that is gone.
    if (menu_) menu_->RemoveFreeNotification(this);
}

void TCustomForm::BeforeDestruction() {
    // destroying_ makes OnDestroy run at most once.
    if (destroying_) return;
    destroying_ = true;
    if (OnDestroy) vcl::guarded([&] { OnDestroy(this); });
}

void TCustomForm::SetBorderStyle(TFormBorderStyle s) {
    border_ = s;
    apply_window_flags();
}

TWindowState TCustomForm::WindowState() const {
    // While the form is shown, this reports the widget's actual state, which the user may have
    // changed. While hidden, it reports the stored state.
    if (widget() && widget()->isVisible()) {
        if (widget()->isMaximized()) return wsMaximized;
        if (widget()->isMinimized()) return wsMinimized;
        return wsNormal;
    }
    return state_;
}

void TCustomForm::SetWindowState(TWindowState s) {
    state_ = s;
    // On a hidden form the state is only stored; VisibleChanged applies it at the next show.
    if (!widget() || !widget()->isVisible()) return;
    if (s == wsMaximized) {
        cover_screen();
        widget()->showMaximized();
    } else if (s == wsMinimized) {
        widget()->showMinimized();
    } else {
        widget()->showNormal();
    }
}

void TCustomForm::cover_screen() {
    // Without a window manager nothing else would size the window.
    if (QScreen* screen = widget()->screen()) widget()->setGeometry(screen->availableGeometry());
}

void TCustomForm::SetFormStyle(TFormStyle s) {
    style_ = s;
    apply_window_flags();
}

void TCustomForm::SetMenu(TMainMenu* m) {
    if (menu_) menu_->RemoveFreeNotification(this);
    menu_ = m;
    // The old bar is rebuilt even when the same menu is set again, and the client moves below the
    // new bar.
    delete menubar_;
    menubar_ = nullptr;
    if (m) {
        m->FreeNotification(this);
        menubar_ = m->make_menu_bar(widget());
        menubar_->show();
    }
    layout_client();
}

void TCustomForm::SetModalResult(TModalResult r) {
    modal_result_ = r;
    // The wake lets the waiting loop in ShowModal see the result.
    if (modal_) vcl::wake_message_loop();
}

int TCustomForm::ClientHeight() const {
    // The client excludes the menu bar; client width equals the form's width.
    return std::max(0, Height() - menu_height());
}

void TCustomForm::SetClientWidth(int v) {
    SetBounds(Left(), Top(), v, Height());
}

void TCustomForm::SetClientHeight(int v) {
    // For example, with a 24-pixel menu bar, SetClientHeight(300) makes Height 324.
    SetBounds(Left(), Top(), Width(), v + menu_height());
}

TModalResult TCustomForm::ShowModal() {
    if (Visible() || modal_) throw EInvalidOperation("Cannot make a visible window modal");
    modal_ = true;
    modal_result_ = mrNone;
    widget()->setWindowModality(Qt::ApplicationModal);
    // The widget may be destroyed while the loop runs, for example by Release; the guard checks it
    // afterwards.
    QPointer<QWidget> guard(widget());
    try {
        Show();
    } catch (...) {
        modal_ = false;
        widget()->setWindowModality(Qt::NonModal);
        throw;
    }
    if (Application->OnModalBegin) vcl::guarded([&] { Application->OnModalBegin(this); });
    for (;;) {
        while (modal_result_ == mrNone && !Application->Terminated())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        // Terminate ends the dialog with mrCancel.
        if (Application->Terminated() && modal_result_ == mrNone) modal_result_ = mrCancel;
        // When a close is refused, close_modal resets the result and the loop waits again. After
        // Terminate it ends anyway, and ShowModal returns mrNone.
        if (close_modal()) break;
    }
    modal_ = false;
    if (guard) widget()->setWindowModality(Qt::NonModal);
    return modal_result_;
}

bool TCustomForm::close_modal() {
    // Only caNone keeps the form open and only caFree frees it; any other action just hides it.
    TCloseAction action = caHide;
    vcl::guarded([&] {
        if (!CloseQuery()) {
            action = caNone;
            return;
        }
        DoClose(action);
    });
    if (action == caNone) {
        modal_result_ = mrNone;
        return Application->Terminated();
    }
    Hide();
    if (action == caFree) Release();
    return true;
}

void TCustomForm::Close() {
    // A modal form closes only through the ShowModal loop, so Close here only sets mrCancel.
    if (modal_) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) return;
    auto* app = dynamic_cast<TApplication*>(Owner());
    if (!app) app = Application;
    // The main form ends the program whatever action other than caNone OnClose chose.
    if (app->MainForm() == this)
        app->Terminate();
    else if (action == caHide)
        Hide();
    else if (action == caMinimize)
        SetWindowState(wsMinimized);
    else
        Release();
}

void TCustomForm::Release() {
    // Freeing is deferred until after the current handler returns. The call is tied to client_, so
    // it is dropped if client_ is destroyed first.
    QTimer::singleShot(0, client_, [this] { TObject::Free(this); });
}

bool TCustomForm::CloseQuery() {
    bool can = true;
    if (OnCloseQuery) OnCloseQuery(this, can);
    return can;
}

void TCustomForm::DoClose(TCloseAction& Action) {
    if (OnClose) OnClose(this, Action);
}

void TCustomForm::DoShow() {
    if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
    if (OnHide) OnHide(this);
}

void TCustomForm::VisibleChanged() {
    QWidget* w = widget();
    if (Visible()) {
        // The position is applied once, before the form is kept on screen.
        apply_position();
        keep_on_screen(this);
        DoShow();
        // OnShow may hide the form again, and then it is not shown.
        if (!Visible()) return;
        if (state_ == wsMaximized) {
            cover_screen();
            w->showMaximized();
        } else if (state_ == wsMinimized) {
            w->showMinimized();
        } else {
            w->show();
        }
        w->raise();
        w->activateWindow();
        layout_client();
    } else {
        w->hide();
        DoHide();
    }
}

void TCustomForm::TextChanged() {
    widget()->setWindowTitle(vcl::qt_text(Caption()));
}

void TCustomForm::place_widget() {
    if (!widget()) return;
    widget()->setGeometry(Left(), Top(), Width(), Height());
    layout_client();
}

void TCustomForm::window_resized() {
    TWinControl::window_resized();
    layout_client();
}

void TCustomForm::apply_window_flags() {
    QWidget* w = widget();
    if (!w) return;
    Qt::WindowFlags f = Qt::Window;
    switch (border_) {
    case bsNone:
        f |= Qt::FramelessWindowHint;
        break;
    case bsDialog:
        // Dialog and tool borders replace the window flags entirely, so stay-on-top is the only
        // flag added to them.
        f = Qt::Dialog;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        f = Qt::Tool;
        break;
    default:
        break;
    }
    if (style_ == fsStayOnTop) f |= Qt::WindowStaysOnTopHint;
    const bool shown = w->isVisible();
    w->setWindowFlags(f);
    // Setting the flags hides a visible widget in Qt, so it is shown again.
    if (shown) w->show();
}

void TCustomForm::apply_position() {
    // Only the first show positions the form; later shows keep where it was.
    if (positioned_) return;
    positioned_ = true;
    QRect area;
    if (position_ == poScreenCenter || position_ == poDesktopCenter) {
        if (QScreen* s = QGuiApplication::primaryScreen()) area = s->geometry();
    } else if (position_ == poMainFormCenter || position_ == poOwnerFormCenter) {
        TCustomForm* over = position_ == poOwnerFormCenter ? dynamic_cast<TCustomForm*>(Owner()) : nullptr;
        // Owner centring falls back to the main form, then to the screen when there is none or the
        // form is itself.
        if (!over) over = Application->MainForm();
        if (over && over != this)
            area = QRect(over->Left(), over->Top(), over->Width(), over->Height());
        else if (QScreen* s = QGuiApplication::primaryScreen())
            area = s->geometry();
    }
    // Other positions leave area invalid and the form unmoved. For example, a 400x300 form on a
    // 1920x1080 screen moves to (760,390).
    if (area.isValid())
        SetBounds(area.left() + (area.width() - Width()) / 2, area.top() + (area.height() - Height()) / 2,
                  Width(), Height());
}

void TCustomForm::layout_client() {
    // During construction the client or widget may not exist yet.
    if (!client_ || !widget()) return;
    const int mh = menu_height();
    if (menubar_) menubar_->setGeometry(0, 0, widget()->width(), mh);
    client_->setGeometry(0, mh, widget()->width(), std::max(0, widget()->height() - mh));
}

int TCustomForm::menu_height() const {
    return menubar_ ? menubar_->sizeHint().height() : 0;
}

// ---- TScrollBox

TScrollBox::TScrollBox(TComponent* AOwner) : TWinControl(AOwner) {
    vcl::ensure_windows();
    SetColor(clBtnFace);
    set_widget(new vcl::Surface(this));
    SetBounds(0, 0, 185, 41);
}

void TScrollBox::SetBorderStyle(TBorderStyle b) {
    border_ = b;
    Invalidate();
}

void TScrollBox::SetBevelKind(TBevelKind k) {
    bevel_kind_ = k;
    Invalidate();
}

void TScrollBox::SetBevelInner(TBevelCut c) {
    bevel_inner_ = c;
    Invalidate();
}

void TScrollBox::SetBevelOuter(TBevelCut c) {
    bevel_outer_ = c;
    Invalidate();
}

void TScrollBox::PaintWindow(TCanvas* canvas) {
    TWinControl::PaintWindow(canvas);
    draw_bevel(canvas);
    if (border_ == bsNone) return;
    canvas->Brush()->SetColor(clBtnShadow);
    canvas->FrameRect(ClientRect());
}

void TScrollBox::draw_bevel(TCanvas* canvas) {
    if (bevel_kind_ == bkNone) return;
    TRect r = ClientRect();
    // The outer cut is drawn first, then the inner, each one pixel wide. Flat bevels and bvSpace
    // are drawn in shadow on all sides.
    for (const TBevelCut cut : {bevel_outer_, bevel_inner_}) {
        if (cut == bvNone) continue;
        TColor top_left = clBtnShadow, bottom_right = clBtnShadow;
        if (bevel_kind_ != bkFlat && cut != bvSpace) {
            top_left = cut == bvRaised ? clBtnHighlight : clBtnShadow;
            bottom_right = cut == bvRaised ? clBtnShadow : clBtnHighlight;
        }
        canvas->Brush()->SetColor(top_left);
        canvas->FillRect(Rect(r.Left, r.Top, r.Right, r.Top + 1));
        canvas->FillRect(Rect(r.Left, r.Top, r.Left + 1, r.Bottom));
        canvas->Brush()->SetColor(bottom_right);
        canvas->FillRect(Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
        canvas->FillRect(Rect(r.Right - 1, r.Top, r.Right, r.Bottom));
        r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    }
}

// ---- TApplication

TApplication::TApplication() : TComponent(nullptr), title_(program_invocation_short_name) {}

TApplication::~TApplication() {
    // The dispatcher is cleared only if Initialize installed it.
    if (posts_device_notices_) tvx::win32::set_notice_dispatcher({});
}

namespace {

// Queues a device notice for the window thread; the raising thread never waits. Without a Qt
// application (or while it goes) the notice runs where it was raised, as without a dispatcher.
void post_device_notice(std::function<void()> task) {
    QCoreApplication* app = QCoreApplication::instance();
    // While Qt closes down, the notice runs at once instead of being lost in a queue that is going
    // away.
    if (!app || QCoreApplication::closingDown()) {
        task();
        return;
    }
    vcl::queue_task(app, [task = std::move(task)] { vcl::guarded(task); });
}

} // namespace

void TApplication::Initialize() {
    vcl::ensure_windows();
    vcl::detect_key_repeats();
    vcl::install_window_message_boxes();
    tvx::win32::set_notice_dispatcher(post_device_notice);
    posts_device_notices_ = true;
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // A freed main form is forgotten so that Run and Close never use it.
    if (Operation == opRemove && AComponent == main_form_) main_form_ = nullptr;
}

void TApplication::form_created(TCustomForm* form) {
    // The first form created becomes the main form.
    if (!main_form_) main_form_ = form;
}

void TApplication::Run() {
    // Without a main form, Run returns at once.
    if (!main_form_) return;
    vcl::ensure_windows();
    vcl::guarded([&] { main_form_->Show(); });
    // The watches are installed after the main form is shown and before the loop starts.
    vcl::close_main_form_on_termination_signals();
    vcl::end_program_on_display_loss();
    while (!terminated_)
        // Waits for the next event: Terminate posts one. (With a time limit Qt would not wait at all.)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

void TApplication::Terminate() {
    // Setting the flag and then waking makes a waiting processEvents return and the loops see
    // Terminated.
    terminated_ = true;
    vcl::wake_message_loop();
}

void TApplication::ProcessMessages() {
    vcl::ensure_windows();
    // Without WaitForMoreEvents this returns once the pending events are handled.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::ShowException(Exception* E) {
    std::string text = E ? E->Message() : std::string();
    // A period is added when the last byte ranks above '.'. For example, "Disk full" becomes "Disk
    // full.", while text ending in '!' or ')' stays as it is.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    vcl::message_box(main_form_, text, title_, MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException(TObject*) {
    try {
        // This rethrows the exception being handled, so it must be called inside a catch block.
        throw;
    } catch (Exception& e) {
        ShowException(&e);
    } catch (const char* text) {
        Exception e(text ? text : "");
        ShowException(&e);
    } catch (std::exception& se) {
        Exception e(se.what());
        ShowException(&e);
    } catch (...) {
        Exception e("");
        ShowException(&e);
    }
}

namespace vcl {

void wake_message_loop() {
    // The empty queued call only wakes a waiting processEvents. Without a Qt application nothing
    // happens.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] {}, Qt::QueuedConnection);
}

void guarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (...) {
        // Every exception, of any type, ends up in HandleException.
        Application->HandleException(nullptr);
    }
}

} // namespace vcl

// ---- TScreen

int TScreen::Width() const {
    vcl::ensure_windows();
    QScreen* s = QGuiApplication::primaryScreen();
    // Without a primary screen, the size is 0.
    return s ? s->geometry().width() : 0;
}

int TScreen::Height() const {
    vcl::ensure_windows();
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

TRect TScreen::WorkAreaRect() const {
    vcl::ensure_windows();
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return TRect{};
    const QRect r = s->availableGeometry();
    // QRect edges are inclusive and TRect's right and bottom are exclusive, hence the +1. For
    // example, 0..1919 gives Right 1920.
    return Rect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

TCustomForm* TScreen::ActiveForm() const {
    QWidget* w = QApplication::activeWindow();
    auto* b = dynamic_cast<vcl::bridged*>(w);
    // This is null when the active window is not a form's frame.
    return b ? dynamic_cast<TCustomForm*>(b->control) : nullptr;
}
