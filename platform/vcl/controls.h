#pragma once
// TControl, TWinControl, TGraphicControl and TCustomControl: the control tree of a window.
//
// Positions and sizes are pixels in the parent's client area. A windowed control (TWinControl)
// has a window of its own; a graphic control (TGraphicControl) has none and paints on its parent,
// clipped to its own rectangle, below the parent's windowed children.
//
// Mouse events come in VCL's order: press -> MouseDown (OnMouseDown); release over the control
// after a left press -> Click (OnClick), then MouseUp (OnMouseUp); a double click -> DblClick
// (OnDblClick), then MouseDown with ssDouble, and its release gives no second Click. The control
// that got a press gets the moves and the release (capture). A graphic control hears the pointer
// enter and leave (MouseEnter, MouseLeave) while its parent tracks it, under capture too.
//
// Focus: OnEnter and OnExit fire for the windowed control that gains or loses the focus, and for
// each container around it (up to the form) that the focus comes into or leaves.
//
// Keys: a form with KeyPreview sees a key before the focused control; a handler that sets Key to 0
// consumes it. Key codes are the Windows virtual-key codes (VK_*). Held keys repeat key-downs only.
//
// An exception escaping any handler is caught and shown by the application object.

#include "platform/vcl/component.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/messages.h"
#include "platform/vcl/systypes.h"
#include "platform/win32/types.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class TWinControl;
class TPopupMenu;
class TCustomForm;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TShiftStateFlag : unsigned {
    ssShift = 1u << 0,
    ssAlt = 1u << 1,
    ssCtrl = 1u << 2,
    ssLeft = 1u << 3,
    ssRight = 1u << 4,
    ssMiddle = 1u << 5,
    ssDouble = 1u << 6,
};
using TShiftState = unsigned;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// The edges a windowed control can have drawn around it: each cut one line wide, the outer one first.
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TBevelKind { bkNone, bkTile, bkSoft, bkFlat };

enum TAnchorKind : unsigned { akLeft = 1u << 0, akTop = 1u << 1, akRight = 1u << 2, akBottom = 1u << 3 };
using TAnchors = unsigned;

using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
using TMouseWheelUpDownEvent =
    std::function<void(TObject* Sender, TShiftState Shift, const TPoint& MousePos, bool& Handled)>;

// Virtual-key codes the windows use.
enum : WORD {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_PRIOR = 33,
    VK_NEXT = 34,
    VK_END = 35,
    VK_HOME = 36,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_INSERT = 45,
    VK_DELETE = 46,
    VK_NUMPAD0 = 96,
    VK_MULTIPLY = 106,
    VK_ADD = 107,
    VK_SUBTRACT = 109,
    VK_DECIMAL = 110,
    VK_DIVIDE = 111,
    VK_F1 = 112,
};

namespace vcl {
class WidgetBridge;
struct loose_canvas;
} // namespace vcl

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }

    virtual int ClientWidth() const { return width_; }
    virtual int ClientHeight() const { return height_; }
    virtual void SetClientWidth(int v) { SetWidth(v); }
    virtual void SetClientHeight(int v) { SetHeight(v); }
    TRect ClientRect() const { return Rect(0, 0, ClientWidth(), ClientHeight()); }
    TPoint ClientToScreen(const TPoint& p) const;
    TPoint ScreenToClient(const TPoint& p) const;

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* AParent);

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible here and in every parent up to a shown form.
    bool Showing() const;

    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool v);

    // Caption and Text are the same string (UTF-8).
    const std::string& Caption() const { return caption_; }
    virtual void SetCaption(const std::string& s);
    const std::string& Text() const { return Caption(); }
    void SetText(const std::string& s) { SetCaption(s); }

    TColor Color() const { return color_; }
    virtual void SetColor(TColor c);
    // With ParentColor the control paints in its parent's colour; SetColor switches it off.
    bool ParentColor() const { return parent_color_; }
    void SetParentColor(bool v);
    // The control's font. A font set on a container passes to the children whose ParentFont is on;
    // SetFont (or any change through Font()) switches the control's own ParentFont off.
    TFont* Font() const { return font_.get(); }
    void SetFont(TFont* f);
    bool ParentFont() const { return parent_font_; }
    void SetParentFont(bool v);

    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& s);
    bool ShowHint() const { return show_hint_; }
    void SetShowHint(bool v);

    TAlign Align() const { return align_; }
    void SetAlign(TAlign a);
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors a) { anchors_ = a; }

    TPopupMenu* PopupMenu() const { return popup_; }
    void SetPopupMenu(TPopupMenu* m);

    // Marks the control for painting at the next pass of the message loop.
    virtual void Invalidate();
    // Paints the control now.
    virtual void Repaint();
    void Refresh() { Repaint(); }
    void BringToFront();

    bool MouseCapture() const;
    void SetMouseCapture(bool v);

    // Sends the control a message: Dispatch handles it; the message's Result comes back.
    LRESULT Perform(UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0);
    // Handles a message; by default CM_MOUSEENTER and CM_MOUSELEAVE run MouseEnter and MouseLeave (when
    // they are the control's own) and go on to the parent.
    virtual void Dispatch(TMessage& Message);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnResize;

protected:
    virtual void Click();
    virtual void DblClick();
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void Resize();
    // A property that other controls inherit changed in the parent.
    virtual void ParentFontChanged();
    virtual void FontChanged() {}
    virtual void EnabledChanged() {}
    virtual void VisibleChanged() {}
    virtual void BoundsChanged() {}
    virtual void ColorChanged() {}
    virtual void TextChanged() {}
    // The control under the pointer for a press at (X, Y) of this control; graphic children count.
    virtual TControl* ControlAtPos(int X, int Y);
    void Notification(TComponent* AComponent, TOperation Operation) override;

    TWinControl* parent_ = nullptr;

private:
    friend class TWinControl;
    friend class vcl::WidgetBridge;

    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    std::string caption_;
    TColor color_ = clBtnFace;
    bool parent_color_ = false;
    std::unique_ptr<TFont> font_;
    bool parent_font_ = true;
    bool font_from_parent_ = false;
    std::string hint_;
    bool show_hint_ = false;
    TAlign align_ = alNone;
    TAnchors anchors_ = akLeft | akTop;
    TPopupMenu* popup_ = nullptr;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(static_cast<std::size_t>(index)); }

    // The window handle: this control.
    HWND Handle() const { return reinterpret_cast<HWND>(const_cast<TWinControl*>(this)); }
    static TWinControl* FromHandle(HWND h) { return reinterpret_cast<TWinControl*>(h); }

    bool Focused() const;
    bool CanFocus() const;
    virtual void SetFocus();
    bool TabStop() const { return tab_stop_; }
    void SetTabStop(bool v);
    bool DoubleBuffered() const { return double_buffered_; }
    void SetDoubleBuffered(bool v) { double_buffered_ = v; }

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void SetParent(TWinControl* AParent) override;
    void Invalidate() override;
    void Repaint() override;

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    // One call per wheel notch, over the control under the pointer; unhandled, it goes to the parent.
    TMouseWheelUpDownEvent OnMouseWheelUp;
    TMouseWheelUpDownEvent OnMouseWheelDown;

    // The layer's window; for the layer only.
    QWidget* widget() const { return widget_; }
    // The window the children are placed in.
    virtual QWidget* client_widget() const { return widget_; }

protected:
    virtual void KeyDown(WORD& Key, TShiftState Shift);
    virtual void KeyUp(WORD& Key, TShiftState Shift);
    virtual void KeyPress(char& Key);
    virtual void DoEnter();
    virtual void DoExit();
    // notches > 0 away from the user; true when a handler set Handled.
    virtual bool DoMouseWheel(TShiftState Shift, int notches, const TPoint& MousePos);
    // The window was resized from outside (the window manager, a maximised form).
    virtual void window_resized();
    // Paints the control's own window before its graphic children: fills Color (the parent's with
    // ParentColor) by default.
    virtual void PaintWindow(TCanvas* canvas);
    // Whether the layer paints the window (PaintWindow) or the window paints itself.
    virtual bool OwnerPainted() const { return true; }
    // Whether a native window shows its text in Font's colour (edits do; themed buttons do not).
    virtual bool UsesFontColor() const { return false; }
    TControl* ControlAtPos(int X, int Y) override;
    void ColorChanged() override;
    void EnabledChanged() override;
    void VisibleChanged() override;
    void FontChanged() override;
    void TextChanged() override {}

    // Gives the control its window; called once from a derived constructor.
    void set_widget(QWidget* w);
    // Gives the control a plain window that the layer paints (PaintWindow), as for controls made of
    // other controls; called once from a derived constructor.
    void create_window();
    // Where the window sits in its parent's client window (a form's window has no parent).
    virtual void place_widget();
    void apply_font();

private:
    friend class TControl;
    friend class vcl::WidgetBridge;
    void insert_control(TControl* c);
    void remove_control(TControl* c);
    void realign();
    void realign_by(int dw, int dh);

    QWidget* widget_ = nullptr;
    std::vector<TControl*> controls_;
    bool tab_stop_ = false;
    bool double_buffered_ = false;
};

class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* AOwner);
    ~TGraphicControl() override;
    // The canvas of the parent's window, with the origin at this control and clipped to it. Outside
    // Paint too: what is drawn there shows on the window (from the next pass of the message loop, or
    // the window's next paint, whichever comes first) until that part of the window is invalidated,
    // as drawing on a window's device context does. Drawing goes nowhere while the control has no
    // parent or its window has not been shown; the canvas still measures texts.
    TCanvas* Canvas() const;

protected:
    virtual void Paint() {}

private:
    friend class vcl::WidgetBridge;
    TCanvas* canvas_ = nullptr;
    std::unique_ptr<vcl::loose_canvas> loose_;
};

class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* AOwner);
    // The window's canvas; valid while the control paints.
    TCanvas* Canvas() const { return canvas_; }

protected:
    virtual void Paint() {}
    void PaintWindow(TCanvas* canvas) override;

private:
    TCanvas* canvas_ = nullptr;
};

// The parent form of a control, or null.
TCustomForm* GetParentForm(const TControl* control);

// The pointer.
class TMouse {
public:
    TPoint CursorPos() const;
    void SetCursorPos(const TPoint& p);
};
extern TMouse* Mouse;
