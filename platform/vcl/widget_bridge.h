#pragma once
// Inside the window layer only: the Qt windows behind windowed controls, and the routing of their
// events into the controls in VCL's order. Nothing outside platform/vcl and platform/rxlib includes it.

#include "platform/vcl/controls.h"
#include "platform/vcl/qt_font.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QWheelEvent>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

namespace vcl {

// Makes the Qt application; every window-making call runs it first.
void ensure_windows();

// Whether the control still exists (a handle handed to another thread may outlive it).
bool control_alive(const TWinControl* c);

// Makes a message loop waiting for events look at its exit condition again.
void wake_message_loop();

// Runs fn; an exception escaping it is shown by the application object and goes no further.
void guarded(const std::function<void()>& fn);

QColor qt_color(TColor c);
QString qt_text(const std::string& utf8);
std::string from_qt(const QString& s);

// The per-window routing state: the control behind the window and the graphic children that hold
// the pointer (capture) or lie under it (hover). The window's picture is kept as it was last shown
// (screen), so that what graphic children draw outside their paint (loose) stays on it until the
// part of the window that holds it (drawn) is invalidated.
struct bridged {
    virtual ~bridged() = default;
    TWinControl* control = nullptr;
    TControl* capture = nullptr;
    TControl* hover = nullptr;
    bool clicked = false;
    bool in_double = false;
    int wheel = 0;
    QImage screen;
    QRegion drawn;
    std::vector<TGraphicControl*> loose;
};

// A graphic control's canvas outside its paint: a copy of the screen under the control, drawn on
// and put back on the screen (pending until then).
struct loose_canvas {
    TCanvas canvas;
    QImage pixels;
    bool pending = false;
};

// Clicks the form's default button for a Return key not taken by the focused control.
bool press_default_button(TCustomForm* form, TWinControl* focused);
// Clicks the form's Cancel button for an Escape key not taken by the focused control.
bool press_cancel_button(TCustomForm* form);

class WidgetBridge {
public:
    // Paints the control's window: its own face (or the native one), then its graphic children.
    // Only the graphic children within area are painted again.
    static void paint(TWinControl* c, QWidget* w, const QRect& area,
                      const std::function<void()>& native_paint);
    // Paints the graphic children of c into an image of c's client window.
    static void paint_graphic_children(TWinControl* c, QImage& image, const QRect& area);
    static void mouse_press(bridged& b, QMouseEvent* e, bool dbl, bool native);
    static void mouse_release(bridged& b, QMouseEvent* e, bool native);
    static void mouse_move(bridged& b, QMouseEvent* e);
    static void enter(bridged& b);
    static void leave(bridged& b);
    static bool wheel(bridged& b, QWheelEvent* e);
    // True when the key was consumed (Key set to 0 by a handler).
    static bool key_down(TWinControl* c, QKeyEvent* e, QString* text);
    static bool key_up(TWinControl* c, QKeyEvent* e);
    static void focus_in(TWinControl* c);
    static void focus_out(TWinControl* c);
    static void resized(TWinControl* c);
    static bool context_menu(bridged& b, const QPoint& local, const QPoint& global);
    static void forget(TWinControl* parent, TControl* child);
    // The canvas of a graphic control outside its paint.
    static TCanvas* loose_canvas_of(TGraphicControl* g);
    // Part of the window's client area is to be painted anew: drawing outside paint there is over.
    static void invalidated(TWinControl* window, const QRect& area);
    // Puts what graphic children drew outside their paint on the window's screen.
    static void flush_loose(bridged& b);
    // Forgets what a graphic control drew outside its paint and did not show yet (it leaves its
    // parent, or goes).
    static void drop_loose(TGraphicControl* g);
    static void click(TControl* c) { c->Click(); }
    static void change_visible(TControl* c, bool v) { c->visible_ = v; }
};

// A Qt window of type W serving one windowed control.
template <class W> class Hosted : public W, public bridged {
public:
    template <class... A> explicit Hosted(TWinControl* c, A&&... args) : W(std::forward<A>(args)...) {
        control = c;
        this->setMouseTracking(true);
        this->setAttribute(Qt::WA_Hover, false);
    }
    // Native windows draw and click themselves; the layer only adds the VCL events.
    bool native = false;

protected:
    void paintEvent(QPaintEvent* e) override {
        if (!control) return W::paintEvent(e);
        WidgetBridge::paint(control, this, e->rect(), [&] { W::paintEvent(e); });
    }
    // Input the control has seen goes no further up: VCL delivers it to one control only.
    void mousePressEvent(QMouseEvent* e) override {
        if (native) W::mousePressEvent(e);
        if (control && !in_double) WidgetBridge::mouse_press(*this, e, false, native);
        e->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        in_double = true;
        if (native) W::mouseDoubleClickEvent(e);
        in_double = false;
        if (control) WidgetBridge::mouse_press(*this, e, true, native);
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (native) W::mouseReleaseEvent(e);
        if (control) WidgetBridge::mouse_release(*this, e, native);
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (native) W::mouseMoveEvent(e);
        if (control) WidgetBridge::mouse_move(*this, e);
        e->accept();
    }
    void enterEvent(QEnterEvent* e) override {
        W::enterEvent(e);
        if (control) WidgetBridge::enter(*this);
    }
    void leaveEvent(QEvent* e) override {
        W::leaveEvent(e);
        if (control) WidgetBridge::leave(*this);
    }
    void wheelEvent(QWheelEvent* e) override {
        if (control && WidgetBridge::wheel(*this, e)) return;
        W::wheelEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        e->accept();
        QString text = e->text();
        if (control && WidgetBridge::key_down(control, e, &text)) return;
        if (text == e->text()) {
            W::keyPressEvent(e);
        } else {
            QKeyEvent changed(e->type(), e->key(), e->modifiers(), text, e->isAutoRepeat(), e->count());
            W::keyPressEvent(&changed);
        }
        e->accept();
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        e->accept();
        if (e->isAutoRepeat()) return;
        if (control && WidgetBridge::key_up(control, e)) return;
        W::keyReleaseEvent(e);
        e->accept();
    }
    void focusInEvent(QFocusEvent* e) override {
        W::focusInEvent(e);
        if (control) WidgetBridge::focus_in(control);
    }
    void focusOutEvent(QFocusEvent* e) override {
        W::focusOutEvent(e);
        if (control) WidgetBridge::focus_out(control);
    }
    void resizeEvent(QResizeEvent* e) override {
        W::resizeEvent(e);
        if (control) WidgetBridge::resized(control);
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (control && WidgetBridge::context_menu(*this, e->pos(), e->globalPos())) return;
        W::contextMenuEvent(e);
    }
};

// A plain window the layer paints: forms, panels, custom controls.
using Surface = Hosted<QWidget>;

// The routing state of a control's window, or null.
bridged* bridge_of(const TWinControl* c);

} // namespace vcl
