/*
 * Builds the control tree. TControl holds bounds, visibility, colour and font, and repaints by
 * invalidating its rectangle in its parent. TWinControl owns a Qt widget and its child controls in
 * z-order, and lays the children out by anchors and Align. Graphic controls have no widget of
 * their own and are drawn and hit-tested through their parent's window. A global set records each
 * TWinControl from construction until its destruction begins, so code can check control_alive
 * before using a control it holds only by pointer.
 */
#include "platform/vcl/controls.h"

#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/widget_bridge.h"

#include <QCursor>
#include <algorithm>
#include <mutex>
#include <set>

TMouse* Mouse = new TMouse;

namespace {

std::mutex& live_lock() {
    static std::mutex m;
    return m;
}

// The set and its mutex are built on first use, and every access to the set takes the lock.
std::set<const TWinControl*>& live_controls() {
    static std::set<const TWinControl*> s;
    return s;
}

} // namespace

namespace vcl {

bool control_alive(const TWinControl* c) {
    std::lock_guard lock(live_lock());
    return live_controls().count(c) != 0;
}

} // namespace vcl

// ---- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), font_(std::make_unique<TFont>()) {
    // parent_font_ is cleared only for changes not made by ParentFontChanged, which sets
    // font_from_parent_ around its copy. An explicit font change stops inheritance, and an
    // inherited one keeps it.
    font_->OnChange = [this] {
        if (!font_from_parent_) parent_font_ = false;
        FontChanged();
        Invalidate();
    };
}

TControl::~TControl() {
    // The callback is unhooked first so that no font change can reach a half-destroyed control.
    font_->OnChange = nullptr;
    if (popup_) popup_->RemoveFreeNotification(this);
    if (parent_) parent_->remove_control(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // Invalidates the old rectangle before the move and the new one after, so both areas repaint.
    // Resize fires only on a size change; for example, SetBounds(10, 10, -5, 20) stores a width of
    // 0.
    if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_) return;
    const bool resized = AWidth != width_ || AHeight != height_;
    if (parent_) Invalidate();
    left_ = ALeft;
    top_ = ATop;
    width_ = std::max(0, AWidth);
    height_ = std::max(0, AHeight);
    BoundsChanged();
    if (parent_) Invalidate();
    if (resized) Resize();
}

TPoint TControl::ClientToScreen(const TPoint& p) const {
    // Adds each level's left and top up the parent chain; a root control's position is taken as
    // screen coordinates. Example: a child at (5, 7) inside a root at (100, 200) maps (0, 0) to
    // (105, 207).
    if (!parent_) return Point(p.x + left_, p.y + top_);
    return parent_->ClientToScreen(Point(p.x + left_, p.y + top_));
}

TPoint TControl::ScreenToClient(const TPoint& p) const {
    const TPoint origin = ClientToScreen(Point(0, 0));
    return Point(p.x - origin.x, p.y - origin.y);
}

void TControl::SetParent(TWinControl* AParent) {
    if (AParent == parent_) return;
    if (parent_) {
        // The old rectangle is invalidated while the control still belongs to the old parent;
        // insert_control sets parent_ before the font is copied and the new area is invalidated.
        if (auto* g = dynamic_cast<TGraphicControl*>(this)) vcl::WidgetBridge::drop_loose(g);
        Invalidate();
        parent_->remove_control(this);
    }
    if (AParent) {
        AParent->insert_control(this);
        if (parent_font_) ParentFontChanged();
        Invalidate();
    }
}

void TControl::SetVisible(bool v) {
    if (v == visible_) return;
    // Invalidate does nothing for a hidden control, so the area is invalidated before hiding and
    // after showing.
    if (!v) Invalidate();
    visible_ = v;
    VisibleChanged();
    if (v) Invalidate();
}

bool TControl::Showing() const {
    if (!visible_) return false;
    return parent_ ? parent_->Showing() : true;
}

void TControl::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    EnabledChanged();
    Invalidate();
}

void TControl::SetCaption(const std::string& s) {
    if (s == caption_) return;
    caption_ = s;
    TextChanged();
    Invalidate();
}

void TControl::SetParentColor(bool v) {
    parent_color_ = v;
    Invalidate();
}

void TControl::SetColor(TColor c) {
    // ParentColor is cleared even when the colour is unchanged.
    parent_color_ = false;
    if (c == color_) return;
    color_ = c;
    ColorChanged();
    Invalidate();
}

void TControl::SetFont(TFont* f) {
    if (f) font_->Assign(*f);
}

void TControl::SetParentFont(bool v) {
    parent_font_ = v;
    if (v) ParentFontChanged();
}

void TControl::ParentFontChanged() {
    if (!parent_ || !parent_font_) return;
    font_from_parent_ = true;
    // font_from_parent_ marks this copy as inherited, so the OnChange handler leaves parent_font_
    // set.
    font_->Assign(*parent_->Font());
    font_from_parent_ = false;
}

void TControl::SetHint(const std::string& s) {
    hint_ = s;
    TextChanged();
}

void TControl::SetShowHint(bool v) {
    show_hint_ = v;
    TextChanged();
}

void TControl::SetAlign(TAlign a) {
    align_ = a;
    // Realigns all of the parent's children, since one control's Align affects its siblings'
    // space.
    if (parent_) parent_->realign();
}

void TControl::SetPopupMenu(TPopupMenu* m) {
    if (popup_) popup_->RemoveFreeNotification(this);
    popup_ = m;
    // Links the menu both ways so that Notification clears popup_ if the menu is destroyed first.
    if (m) m->FreeNotification(this);
}

void TControl::Invalidate() {
    if (!parent_ || !visible_) return;
    // The rectangle is in the parent's client coordinates; update queues the paint, while Repaint
    // paints at once.
    vcl::WidgetBridge::invalidated(parent_, QRect(left_, top_, width_, height_));
    if (QWidget* w = parent_->client_widget()) w->update(left_, top_, width_, height_);
}

void TControl::Repaint() {
    if (!parent_ || !visible_) return;
    vcl::WidgetBridge::invalidated(parent_, QRect(left_, top_, width_, height_));
    if (QWidget* w = parent_->client_widget()) w->repaint(left_, top_, width_, height_);
}

void TControl::BringToFront() {
    if (!parent_) return;
    auto& list = parent_->controls_;
    // The end of controls_ is the top of the z-order, and ControlAtPos searches from there.
    list.erase(std::find(list.begin(), list.end(), this));
    list.push_back(this);
    if (auto* win = dynamic_cast<TWinControl*>(this); win && win->widget()) win->widget()->raise();
    Invalidate();
}

bool TControl::MouseCapture() const {
    if (!parent_) return false;
    vcl::bridged* b = vcl::bridge_of(parent_);
    return b && b->capture == this;
}

void TControl::SetMouseCapture(bool v) {
    if (!parent_) return;
    // Capture lives on the parent's bridge; releasing clears it only when this control holds it,
    // so it cannot take capture away from a sibling.
    if (vcl::bridged* b = vcl::bridge_of(parent_)) {
        if (v)
            b->capture = this;
        else if (b->capture == this)
            b->capture = nullptr;
    }
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
    TMessage message;
    message.Msg = Msg;
    message.WParam = WParam;
    message.LParam = LParam;
    Dispatch(message);
    return message.Result;
}

void TControl::Dispatch(TMessage& Message) {
    // Only mouse enter and leave are handled. Each level passes the message to its parent with
    // LParam set to itself, and a control acts only when LParam is 0. So only the control the
    // mouse actually entered fires MouseEnter, and its ancestors just relay the message.
    if (Message.Msg != CM_MOUSEENTER && Message.Msg != CM_MOUSELEAVE) return;
    if (parent_) parent_->Perform(Message.Msg, 0, reinterpret_cast<LPARAM>(this));
    if (Message.LParam != 0) return;
    if (Message.Msg == CM_MOUSEENTER)
        MouseEnter();
    else
        MouseLeave();
}

void TControl::MouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::MouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
}

void TControl::Resize() {
    if (OnResize) OnResize(this);
}

TControl* TControl::ControlAtPos(int, int) {
    return this;
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // The popup menu is being destroyed, so the pointer is dropped.
    if (Operation == opRemove && AComponent == popup_) popup_ = nullptr;
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {
    std::lock_guard lock(live_lock());
    live_controls().insert(this);
}

TWinControl::~TWinControl() {
    {
        std::lock_guard lock(live_lock());
        // Removed first, so control_alive is false for the whole destruction.
        live_controls().erase(this);
    }
    // No event may reach a control of this window once its destruction has begun.
    if (widget_) {
        widget_->disconnect();
        if (auto* b = dynamic_cast<vcl::bridged*>(widget_)) b->control = nullptr;
        for (QWidget* w : widget_->findChildren<QWidget*>()) {
            w->disconnect();
            if (auto* b = dynamic_cast<vcl::bridged*>(w)) b->control = nullptr;
        }
    }
    // Frees the children topmost first; each child's destructor calls remove_control, which
    // shrinks the list and ends the loop.
    while (!controls_.empty())
        TObject::Free(controls_.back());
    if (parent_) {
        parent_->remove_control(this);
        parent_ = nullptr;
    }
    // Runs last, after the children have deleted their own windows.
    delete widget_;
}

bool TWinControl::Focused() const {
    return widget_ && widget_->hasFocus();
}

bool TWinControl::CanFocus() const {
    // Every ancestor must be visible and enabled, and the control must have a widget.
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return widget_ != nullptr;
}

void TWinControl::SetFocus() {
    if (widget_) widget_->setFocus(Qt::OtherFocusReason);
}

void TWinControl::SetTabStop(bool v) {
    tab_stop_ = v;
    if (widget_) widget_->setFocusPolicy(v ? Qt::StrongFocus : Qt::NoFocus);
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // Children are realigned by the change in client size. Example: a width change from 100 to 130
    // gives dw = 30, so a child anchored left and right grows by 30 and one anchored only right
    // moves by 30.
    const int old_w = ClientWidth(), old_h = ClientHeight();
    TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    place_widget();
    if (ClientWidth() != old_w || ClientHeight() != old_h)
        realign_by(ClientWidth() - old_w, ClientHeight() - old_h);
}

void TWinControl::SetParent(TWinControl* AParent) {
    TControl::SetParent(AParent);
    if (!widget_) return;
    // QWidget::setParent hides the widget, so visibility is applied again, and only when there is
    // a parent.
    const bool show = visible_;
    widget_->setParent(AParent ? AParent->client_widget() : nullptr);
    place_widget();
    widget_->setVisible(AParent && show);
}

void TWinControl::Invalidate() {
    vcl::WidgetBridge::invalidated(this, QRect(0, 0, ClientWidth(), ClientHeight()));
    if (widget_) widget_->update();
    if (client_widget() && client_widget() != widget_) client_widget()->update();
}

void TWinControl::Repaint() {
    vcl::WidgetBridge::invalidated(this, QRect(0, 0, ClientWidth(), ClientHeight()));
    if (widget_) widget_->repaint();
    if (client_widget() && client_widget() != widget_) client_widget()->repaint();
}

void TWinControl::KeyDown(WORD& Key, TShiftState Shift) {
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(WORD& Key, TShiftState Shift) {
    if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
    if (OnKeyPress) OnKeyPress(this, Key);
}

void TWinControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}

void TWinControl::PaintWindow(TCanvas* canvas) {
    canvas->Brush()->SetStyle(bsSolid);
    // With ParentColor set and a parent present, the parent's colour fills the background.
    canvas->Brush()->SetColor(ParentColor() && Parent() ? Parent()->Color() : Color());
    canvas->FillRect(ClientRect());
}

TControl* TWinControl::ControlAtPos(int X, int Y) {
    // Searches from the top of the z-order. Windowed children are skipped because their own
    // widgets get the mouse. Bounds are half-open, so a 10-wide control at x = 0 catches X = 9 but
    // not X = 10.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* c = *it;
        if (dynamic_cast<TWinControl*>(c)) continue;
        if (c->Visible() && c->Enabled() && c->BoundsRect().Left <= X && X < c->BoundsRect().Right &&
            c->BoundsRect().Top <= Y && Y < c->BoundsRect().Bottom)
            return c;
    }
    return this;
}

void TWinControl::ColorChanged() {
    Invalidate();
}

void TWinControl::EnabledChanged() {
    if (widget_) widget_->setEnabled(Enabled());
}

void TWinControl::VisibleChanged() {
    // Without a parent, the widget is touched only if it is already visible, and then it is only
    // hidden; an unparented control never shows its window.
    if (widget_ && (parent_ || widget_->isVisible())) widget_->setVisible(Visible() && parent_);
}

void TWinControl::FontChanged() {
    // Updates this widget first, then lets the children that follow the parent's font copy it
    // again.
    apply_font();
    for (TControl* c : controls_)
        c->ParentFontChanged();
}

void TWinControl::set_widget(QWidget* w) {
    // Focus policy, font and geometry are applied to the new widget from the fields already set.
    widget_ = w;
    // A click focuses only controls that take the focus at all (edits, buttons, grids), as in VCL.
    widget_->setFocusPolicy(tab_stop_ ? Qt::StrongFocus : Qt::NoFocus);
    apply_font();
    place_widget();
}

void TWinControl::create_window() {
    vcl::ensure_windows();
    set_widget(new vcl::Surface(this));
}

void TWinControl::place_widget() {
    // Left and Top are in the parent's client coordinates, which is where setParent in SetParent
    // placed the widget.
    if (widget_) widget_->setGeometry(Left(), Top(), Width(), Height());
}

void TWinControl::apply_font() {
    if (!widget_) return;
    widget_->setFont(vcl::qt_font(*Font()));
    // The font colour goes into three palette roles, only for controls whose UsesFontColor is
    // true.
    if (!UsesFontColor()) return;
    QPalette pal = widget_->palette();
    pal.setColor(QPalette::WindowText, vcl::qt_color(Font()->Color()));
    pal.setColor(QPalette::ButtonText, vcl::qt_color(Font()->Color()));
    pal.setColor(QPalette::Text, vcl::qt_color(Font()->Color()));
    widget_->setPalette(pal);
}

void TWinControl::insert_control(TControl* c) {
    controls_.push_back(c);
    c->parent_ = this;
}

void TWinControl::remove_control(TControl* c) {
    // Drops any state the bridge holds for this child before it is unlinked.
    vcl::WidgetBridge::forget(this, c);
    auto it = std::find(controls_.begin(), controls_.end(), c);
    if (it != controls_.end()) controls_.erase(it);
    c->parent_ = nullptr;
}

void TWinControl::realign() {
    realign_by(0, 0);
}

void TWinControl::realign_by(int dw, int dh) {
    for (TControl* c : controls_) {
        // Anchors apply only to unaligned controls. An edge anchored on both sides stretches by
        // the change, one anchored only right or bottom moves by it, and the rest stay put.
        if (c->Align() != alNone) continue;
        const TAnchors a = c->Anchors();
        int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
        if (a & akRight) {
            if (a & akLeft)
                w += dw;
            else
                l += dw;
        }
        if (a & akBottom) {
            if (a & akTop)
                h += dh;
            else
                t += dh;
        }
        if (l != c->Left() || t != c->Top() || w != c->Width() || h != c->Height()) c->SetBounds(l, t, w, h);
    }
    // free starts as the client area and shrinks pass by pass: top and bottom controls first, then
    // left and right in the remaining height, then client controls fill what is left. Example: in
    // 200 x 100, a 20-high top control gets (0, 0, 200, 20), a 50-wide left control gets (0, 20,
    // 50, 80), and a client control gets (50, 20, 150, 80). Hidden controls take no space.
    TRect free = ClientRect();
    for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (TControl* c : controls_) {
            if (c->Align() != pass || !c->Visible()) continue;
            switch (pass) {
            case alTop:
                c->SetBounds(free.Left, free.Top, free.Width(), c->Height());
                free.Top += c->Height();
                break;
            case alBottom:
                c->SetBounds(free.Left, free.Bottom - c->Height(), free.Width(), c->Height());
                free.Bottom -= c->Height();
                break;
            case alLeft:
                c->SetBounds(free.Left, free.Top, c->Width(), free.Height());
                free.Left += c->Width();
                break;
            case alRight:
                c->SetBounds(free.Right - c->Width(), free.Top, c->Width(), free.Height());
                free.Right -= c->Width();
                break;
            default:
                c->SetBounds(free.Left, free.Top, free.Width(), free.Height());
                break;
            }
        }
    }
}

// ---- TGraphicControl and TCustomControl

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {}

TGraphicControl::~TGraphicControl() {
    vcl::WidgetBridge::drop_loose(this);
}

TCanvas* TGraphicControl::Canvas() const {
    if (canvas_) return canvas_;
    // Outside Paint, canvas_ is null and the parent's bridge provides a canvas.
    return vcl::WidgetBridge::loose_canvas_of(const_cast<TGraphicControl*>(this));
}

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {
    create_window();
}

void TCustomControl::PaintWindow(TCanvas* canvas) {
    // canvas_ is valid only while Paint runs and is set back to null afterwards.
    canvas_ = canvas;
    // The window's background is erased in its colour before the control paints, as Windows does.
    TWinControl::PaintWindow(canvas);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->Font()->Assign(*Font());
    Paint();
    canvas_ = nullptr;
}

TCustomForm* GetParentForm(const TControl* control) {
    const TControl* c = control;
    // Walks to the root control; the result is null when control is null or the root is not a
    // form.
    while (c && c->Parent())
        c = c->Parent();
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

TPoint TMouse::CursorPos() const {
    vcl::ensure_windows();
    const QPoint p = QCursor::pos();
    return Point(p.x(), p.y());
}

void TMouse::SetCursorPos(const TPoint& p) {
    vcl::ensure_windows();
    QCursor::setPos(p.x, p.y);
}

bool TWinControl::DoMouseWheel(TShiftState Shift, int notches, const TPoint& MousePos) {
    bool handled = false;
    // Zero notches pick the down event and return false without calling it; -3 calls
    // OnMouseWheelDown three times, and handled holds what the last call left in it.
    const TMouseWheelUpDownEvent& ev = notches > 0 ? OnMouseWheelUp : OnMouseWheelDown;
    if (!ev) return false;
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i)
        ev(this, Shift, MousePos, handled);
    return handled;
}

void TWinControl::window_resized() {
    if (!widget_) return;
    const int w = widget_->width(), h = widget_->height();
    if (w == Width() && h == Height()) return;
    const int dw = w - Width(), dh = h - Height();
    // Writes the widget's size straight into the fields rather than through SetBounds, since
    // place_widget would push geometry the widget already has back to it; the children are then
    // realigned by the difference.
    width_ = w;
    height_ = h;
    realign_by(dw, dh);
    Resize();
}
