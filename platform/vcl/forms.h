#pragma once
// Forms, the scroll box, the application object and the screen.
//
// A form is hidden until shown. Each time it is shown it is placed by its Position (once) and then,
// when part of it (with the window system's frame, once that is known) would lie off the screen's
// work area, moved just far enough to lie on it; a form larger than the work area keeps its top-left
// corner on it. Show fires OnShow before the window appears; Close asks OnClose
// (default caHide): closing the main form ends Application->Run, closing another form hides it.
// ShowModal runs a nested message loop (timers keep firing) until ModalResult is set or the form is
// closed, and returns ModalResult (mrCancel for a close). OnDestroy fires before any destructor runs
// when the form is destroyed by its owner or by TObject::Free.

#include "platform/vcl/controls.h"

#include <functional>
#include <string>

class TMainMenu;
class QMenuBar;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

class TCustomForm : public TWinControl {
public:
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;

    TFormBorderStyle BorderStyle() const { return border_; }
    void SetBorderStyle(TFormBorderStyle s);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition p) { position_ = p; }
    TWindowState WindowState() const;
    void SetWindowState(TWindowState s);
    TFormStyle FormStyle() const { return style_; }
    void SetFormStyle(TFormStyle s);
    bool KeyPreview() const { return key_preview_; }
    void SetKeyPreview(bool v) { key_preview_ = v; }
    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* m);

    int ClientWidth() const override { return Width(); }
    int ClientHeight() const override;
    void SetClientWidth(int v) override;
    void SetClientHeight(int v) override;

    TModalResult ModalResult() const { return modal_result_; }
    void SetModalResult(TModalResult r);
    bool Modal() const { return modal_; }

    TModalResult ShowModal();
    void Close();
    // Destroys the form once the events under way have run.
    void Release();

    QWidget* client_widget() const override { return client_; }

    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    TNotifyEvent OnDestroy;

    void BeforeDestruction() override;

protected:
    virtual bool CloseQuery();
    virtual void DoClose(TCloseAction& Action);
    virtual void DoShow();
    virtual void DoHide();
    void VisibleChanged() override;
    void TextChanged() override;
    void place_widget() override;
    void window_resized() override;

private:
    friend class FormFrame;
    void apply_window_flags();
    void apply_position();
    // A maximised window takes the screen's work area.
    void cover_screen();
    void layout_client();
    int menu_height() const;
    bool close_modal();

    QWidget* client_ = nullptr;
    QMenuBar* menubar_ = nullptr;
    TFormBorderStyle border_ = bsSizeable;
    TPosition position_ = poDesigned;
    TWindowState state_ = wsNormal;
    TFormStyle style_ = fsNormal;
    bool key_preview_ = false;
    TMainMenu* menu_ = nullptr;
    TModalResult modal_result_ = mrNone;
    bool modal_ = false;
    bool positioned_ = false;
    bool destroying_ = false;
};

class TForm : public TCustomForm {
public:
    explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};

// A container for controls; only the wheel and the resize events are its own.
class TScrollBox : public TWinControl {
public:
    explicit TScrollBox(TComponent* AOwner);
    TBorderStyle BorderStyle() const { return border_; }
    void SetBorderStyle(TBorderStyle b);
    // A bevel (BevelKind other than bkNone) is drawn inside the edge, one line for each cut other
    // than bvNone, the outer cut outermost: flat in clBtnShadow, else raised or lowered in the
    // button colours. Children lie over it where they reach it.
    TBevelKind BevelKind() const { return bevel_kind_; }
    void SetBevelKind(TBevelKind k);
    TBevelCut BevelInner() const { return bevel_inner_; }
    void SetBevelInner(TBevelCut c);
    TBevelCut BevelOuter() const { return bevel_outer_; }
    void SetBevelOuter(TBevelCut c);

protected:
    void PaintWindow(TCanvas* canvas) override;

private:
    void draw_bevel(TCanvas* canvas);
    TBorderStyle border_ = bsSingle;
    TBevelKind bevel_kind_ = bkNone;
    TBevelCut bevel_inner_ = bvRaised;
    TBevelCut bevel_outer_ = bvLowered;
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Prepares the windows: the Qt application, the window message boxes, and USB removal notices
    // delivered on the window thread (queued from whichever thread raised them, handled by the message
    // loop like the window message they stand for). Notices still queued when the Qt application goes
    // are dropped; those raised after it went, or after this object is destroyed, run on the thread
    // that raised them.
    void Initialize();
    // Creates a form owned by the application; Reference is set before the form's constructor runs.
    // The first form created is the main form.
    template <class T> void CreateForm(T*& Reference) {
        void* memory = ::operator new(sizeof(T));
        Reference = static_cast<T*>(memory);
        try {
            new (memory) T(this);
        } catch (...) {
            Reference = nullptr;
            ::operator delete(memory);
            throw;
        }
        form_created(Reference);
    }
    // Shows the main form and runs the message loop until Terminate (or until the display goes: see
    // platform/vcl/display_loss.h).
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    void ProcessMessages();
    TCustomForm* MainForm() const { return main_form_; }

    // An error box with the title, a stop icon and OK; the text ends with a period.
    void ShowException(Exception* E);
    // Shows the exception under way (VCL, text, standard or other).
    void HandleException(TObject* Sender);

    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& t) { title_ = t; }

    // Runs each time a modal loop starts, with its form: a seam for scripted dialogs.
    std::function<void(TCustomForm*)> OnModalBegin;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void form_created(TCustomForm* form);

    TCustomForm* main_form_ = nullptr;
    bool terminated_ = false;
    bool posts_device_notices_ = false;
    std::string title_;
};

// The program's application object. Its forms live until Application->DestroyComponents(), which
// the program calls once its entry point has returned and before its own globals go.
extern TApplication* Application;

class TScreen {
public:
    int Width() const;
    int Height() const;
    TRect WorkAreaRect() const;
    int WorkAreaWidth() const { return WorkAreaRect().Width(); }
    int WorkAreaHeight() const { return WorkAreaRect().Height(); }
    TCustomForm* ActiveForm() const;
};

extern TScreen* Screen;

namespace Forms {
using ::TApplication;
using ::TForm;
using ::TScreen;
} // namespace Forms
