/*
 * Carries Qt window events into VCL controls and composes what the controls paint. Each window
 * keeps a screen image. Only the invalidated parts are rendered again, with the control's face
 * first and its graphic children on top. Drawing done outside paint is put onto the screen image
 * by a queued flush. Mouse, wheel, key, focus and menu events become VCL calls with VCL
 * coordinates and shift states, and the capture, hover and click state lives in the window's
 * bridged record.
 */
#include "platform/vcl/widget_bridge.h"

#include "platform/vcl/forms.h"
#include "platform/vcl/key_map.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/qt_app.h"
#include "platform/vcl/stdctrls.h"

#include <QApplication>
#include <QPainter>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace vcl {

namespace {

// The surface points into the image's own pixels at four bytes each. The image must therefore be
// 32-bit and must stay alive and unreallocated while a canvas uses it.
surface surface_of(QImage& img) {
    surface s;
    s.top = img.bits();
    s.pitch = img.bytesPerLine();
    s.width = img.width();
    s.height = img.height();
    s.bytes_per_pixel = 4;
    return s;
}

// Canvases leave the fourth byte of a pixel as they find it; Qt reads it as alpha.
void make_opaque(QImage& img, const QRect& area) {
    const QRect r = area & img.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* p = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            p[x] |= 0xFF000000u;
    }
}

TRect trect(const QRect& r) {
    // QRect(0, 0, 10, 5) has right 9, which becomes the exclusive TRect right 10.
    return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

TMouseButton button_of(Qt::MouseButton b) {
    switch (b) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return mbLeft;
    }
}

TShiftState shift_of(Qt::KeyboardModifiers m, Qt::MouseButtons buttons = Qt::NoButton) {
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// Where a control's origin lies in the client window of its windowed parent c.
QPoint origin_in(const TWinControl* c, const TControl* target) {
    if (target == c) return QPoint(0, 0);
    // Any other target's Left and Top are used as its offset, which is right for a control whose
    // parent is c.
    return QPoint(target->Left(), target->Top());
}

WORD virtual_key_of(const QKeyEvent* e) {
    return virtual_key(QtKey{e->key(), bool(e->modifiers() & Qt::KeypadModifier)});
}

bool is_form(const TWinControl* c) {
    return dynamic_cast<const TCustomForm*>(c) != nullptr;
}

// The windowed control a Qt window serves (or the nearest one around it).
TWinControl* control_of(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* b = dynamic_cast<bridged*>(w); b && b->control) return b->control;
    return nullptr;
}

bool contains(const TWinControl* outer, const TControl* c) {
    for (; c; c = c->Parent())
        if (c == outer) return true;
    return false;
}

// The control that had the focus last, to tell which containers the focus comes into.
TWinControl* last_focus = nullptr;

} // namespace

void ensure_windows() {
    static std::once_flag once;
    std::call_once(once, [] {
        ensure_qt();
        // Windows come and go; the loop ends when the application says so.
        QApplication::setQuitOnLastWindowClosed(false);
    });
}

QColor qt_color(TColor c) {
    const TColor rgb = ColorToRGB(c);
    // The lowest byte of the RGB value is taken as red, the next as green and the third as blue.
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

QString qt_text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string from_qt(const QString& s) {
    return s.toUtf8().toStdString();
}

bridged* bridge_of(const TWinControl* c) {
    if (!c) return nullptr;
    return dynamic_cast<bridged*>(c->client_widget());
}

void WidgetBridge::paint(TWinControl* c, QWidget* w, const QRect& area,
                         const std::function<void()>& native_paint) {
    if (!c->OwnerPainted()) {
        native_paint();
        return;
    }
    auto* b = dynamic_cast<bridged*>(w);
    // A window that is not bridged, or is not the control's client window when the control has
    // one, is only filled with the control's colour.
    if (!b || (w != c->client_widget() && c->client_widget() != nullptr)) {
        QPainter p(w);
        p.fillRect(area, qt_color(c->Color()));
        return;
    }
    // Pending loose drawing goes onto the screen first, so it is part of drawn and survives this
    // paint.
    flush_loose(*b);
    // A new size starts over with a black screen and nothing drawn, so the whole area is rendered.
    if (b->screen.size() != w->size()) {
        b->screen = QImage(w->size(), QImage::Format_RGB32);
        b->screen.fill(Qt::black);
        b->drawn = QRegion();
    }
    // What was drawn outside a paint and not invalidated since stays as it is on the screen.
    const QRegion render = QRegion(area) - b->drawn;
    if (!render.isEmpty()) {
        // Only the pixels of render reach the screen, and no pixel there depends on one outside it.
        const QRect bounds = render.boundingRect();
        // The image has the window's full size, so control coordinates are image coordinates;
        // fills are limited to the bounds.
        QImage img(w->size(), QImage::Format_RGB32);
        img.fill(Qt::black);
        TCanvas canvas;
        canvas.AttachSurface(surface_of(img));
        canvas.LimitFills(trect(bounds));
        // An exception in the control's paint leaves the image as far as it got; the children and
        // the copy still follow.
        guarded([&] { c->PaintWindow(&canvas); });
        make_opaque(img, bounds);
        paint_graphic_children(c, img, bounds);
        QPainter sp(&b->screen);
        // The clip keeps the loose drawing recorded in drawn on the screen.
        sp.setClipRegion(render);
        sp.drawImage(0, 0, img);
    }
    QPainter p(w);
    p.drawImage(area.topLeft(), b->screen, area);
}

TCanvas* WidgetBridge::loose_canvas_of(TGraphicControl* g) {
    // The loose canvas is made on first use. While it is pending, the same canvas is returned, so
    // later drawing adds to pixels not yet flushed.
    if (!g->loose_) g->loose_ = std::make_unique<loose_canvas>();
    loose_canvas& l = *g->loose_;
    if (l.pending) return &l.canvas;
    const QRect r(g->Left(), g->Top(), g->Width(), g->Height());
    bridged* b = bridge_of(g->Parent());
    // Drawing reaches a window that has been shown, as far as the control shows on it.
    const bool on_screen = b && !b->screen.isNull() && g->Showing() && !r.isEmpty();
    // On screen, the canvas starts from the pixels shown under the control. Otherwise it draws
    // into a blank image of at least 1 by 1 that is never flushed.
    l.pixels = on_screen ? b->screen.copy(r)
                         : QImage(std::max(1, r.width()), std::max(1, r.height()), QImage::Format_RGB32);
    l.canvas.AttachSurface(surface_of(l.pixels));
    l.canvas.Font()->Assign(*g->Font());
    if (!on_screen) return &l.canvas;
    l.pending = true;
    b->loose.push_back(g);
    QWidget* window = g->Parent()->client_widget();
    // Only the first pending control posts a flush, and later ones are carried by it. The call is
    // posted to the window itself and runs from the event loop.
    if (b->loose.size() == 1)
        QMetaObject::invokeMethod(
            window, [b] { flush_loose(*b); }, Qt::QueuedConnection);
    return &l.canvas;
}

void WidgetBridge::flush_loose(bridged& b) {
    if (b.loose.empty()) return;
    const std::vector<TGraphicControl*> loose = std::move(b.loose);
    b.loose.clear();
    QWidget* window = b.control ? b.control->client_widget() : nullptr;
    for (TGraphicControl* g : loose) {
        // Each control stops pending even when nothing can be drawn, so its next loose canvas
        // takes a fresh copy of the screen.
        g->loose_->pending = false;
        if (!window || b.screen.isNull()) continue;
        const QRect r = QRect(g->Left(), g->Top(), g->Width(), g->Height()) & b.screen.rect();
        QPainter p(&b.screen);
        p.drawImage(QPoint(g->Left(), g->Top()), g->loose_->pixels);
        // Adding the rectangle to drawn stops the next paint from rendering over it; the update
        // then copies it to the window.
        b.drawn += r;
        window->update(r);
    }
}

void WidgetBridge::invalidated(TWinControl* window, const QRect& area) {
    bridged* b = bridge_of(window);
    if (!b) return;
    // Drawing that came before the invalidation is on the screen first, and then invalidated with it.
    flush_loose(*b);
    // Removing the area from drawn makes the next paint render it anew.
    b->drawn -= area;
}

void WidgetBridge::paint_graphic_children(TWinControl* c, QImage& img, const QRect& area) {
    for (std::size_t i = 0; i < c->controls_.size(); ++i) {
        auto* g = dynamic_cast<TGraphicControl*>(c->controls_[i]);
        if (!g || !g->Visible() || g->Width() <= 0 || g->Height() <= 0) continue;
        const QRect r(g->Left(), g->Top(), g->Width(), g->Height());
        if (!r.intersects(img.rect()) || !r.intersects(area)) continue;
        // The control paints on a copy of the parent's pixels under it, so whatever it leaves
        // unpainted shows the parent.
        QImage sub = img.copy(r);
        // shown is the part inside area, in the control's own coordinates.
        const QRect shown = (r & area).translated(-r.topLeft());
        TCanvas canvas;
        canvas.AttachSurface(surface_of(sub));
        canvas.LimitFills(trect(shown));
        canvas.Font()->Assign(*g->Font());
        // The control's canvas points at this one only while Paint runs.
        g->canvas_ = &canvas;
        guarded([&] { g->Paint(); });
        g->canvas_ = nullptr;
        make_opaque(sub, shown);
        QPainter p(&img);
        p.drawImage(r.topLeft(), sub);
    }
}

void WidgetBridge::mouse_press(bridged& b, QMouseEvent* e, bool dbl, bool native) {
    TWinControl* c = b.control;
    const QPoint pos = e->position().toPoint();
    // The captured control gets the press while a button is held. In a native window the control
    // itself is the target, not a graphic child under the point.
    TControl* target = b.capture ? b.capture : (native ? c : c->ControlAtPos(pos.x(), pos.y()));
    b.capture = target;
    const QPoint local = pos - origin_in(c, target);
    const TMouseButton button = button_of(e->button());
    TShiftState shift = shift_of(e->modifiers(), e->buttons());
    if (dbl) shift |= ssDouble;
    // A left double press clears clicked, so its release does not also fire Click.
    if (button == mbLeft) b.clicked = !dbl;
    guarded([&] {
        if (dbl && button == mbLeft && !native) target->DblClick();
        target->MouseDown(button, shift, local.x(), local.y());
    });
}

void WidgetBridge::mouse_release(bridged& b, QMouseEvent* e, bool native) {
    TWinControl* c = b.control;
    TControl* target = b.capture ? b.capture : c;
    const QPoint local = e->position().toPoint() - origin_in(c, target);
    const TMouseButton button = button_of(e->button());
    const TShiftState shift = shift_of(e->modifiers(), e->buttons());
    // Click needs a left release after a left single press, inside the target's own bounds.
    const bool click = button == mbLeft && b.clicked && !native && local.x() >= 0 && local.y() >= 0 &&
                       local.x() < target->Width() && local.y() < target->Height();
    if (button == mbLeft) b.clicked = false;
    // buttons() no longer holds the released button, so capture ends only when the last button is
    // up.
    if (e->buttons() == Qt::NoButton) b.capture = nullptr;
    guarded([&] {
        if (click) target->Click();
        target->MouseUp(button, shift, local.x(), local.y());
    });
}

void WidgetBridge::mouse_move(bridged& b, QMouseEvent* e) {
    TWinControl* c = b.control;
    const QPoint pos = e->position().toPoint();
    TControl* under = c->ControlAtPos(pos.x(), pos.y());
    // Over c itself no graphic child is hovered, and under is then c.
    TControl* hover = under == c ? nullptr : under;
    guarded([&] {
        if (hover != b.hover) {
            TControl* old = b.hover;
            b.hover = hover;
            if (old) old->Perform(CM_MOUSELEAVE);
            if (hover) hover->Perform(CM_MOUSEENTER);
        }
        TControl* target = b.capture ? b.capture : under;
        const QPoint local = pos - origin_in(c, target);
        target->MouseMove(shift_of(e->modifiers(), e->buttons()), local.x(), local.y());
    });
}

void WidgetBridge::enter(bridged& b) {
    TWinControl* c = b.control;
    guarded([&] {
        // Entering a window takes the pointer off the parent's graphic controls.
        if (bridged* pb = bridge_of(c->Parent()); pb && pb->hover) {
            TControl* old = pb->hover;
            pb->hover = nullptr;
            old->Perform(CM_MOUSELEAVE);
        }
        c->Perform(CM_MOUSEENTER);
    });
}

void WidgetBridge::leave(bridged& b) {
    TWinControl* c = b.control;
    guarded([&] {
        if (b.hover) {
            TControl* old = b.hover;
            b.hover = nullptr;
            old->Perform(CM_MOUSELEAVE);
        }
        c->Perform(CM_MOUSELEAVE);
    });
}

bool WidgetBridge::wheel(bridged& b, QWheelEvent* e) {
    TWinControl* c = b.control;
    b.wheel += e->angleDelta().y();
    // Deltas add up to full steps of 120: three deltas of 40 give one notch. A delta of -130 gives
    // -1 and keeps -10, because the division truncates toward zero.
    const int notches = b.wheel / 120;
    b.wheel -= notches * 120;
    // A partial notch counts as handled, so Qt does not scroll by it either.
    if (notches == 0) return true;
    bool handled = false;
    const QPoint g = e->globalPosition().toPoint();
    guarded([&] {
        handled = c->DoMouseWheel(shift_of(e->modifiers(), e->buttons()), notches, Point(g.x(), g.y()));
    });
    return handled;
}

bool WidgetBridge::key_down(TWinControl* c, QKeyEvent* e, QString* text) {
    WORD key = virtual_key_of(e);
    const TShiftState shift = shift_of(e->modifiers());
    TCustomForm* form = GetParentForm(c);
    // With KeyPreview the form sees each key before the focused control, unless that control is
    // the form.
    TWinControl* preview = form && form != c && form->KeyPreview() ? form : nullptr;
    bool consumed = false;
    guarded([&] {
        if (key) {
            if (preview) preview->KeyDown(key, shift);
            // A handler that sets key to 0 stops the key here, before the default and Cancel
            // buttons are tried.
            if (key) c->KeyDown(key, shift);
            if (!key) {
                consumed = true;
                return;
            }
            if (key == VK_RETURN && form && press_default_button(form, c)) {
                consumed = true;
                return;
            }
            if (key == VK_ESCAPE && form && press_cancel_button(form)) {
                consumed = true;
                return;
            }
        }
        // Only a single nonzero ASCII character goes through KeyPress. A handler may replace it,
        // which changes the text Qt receives, or set it to zero to consume the key.
        if (text->size() == 1 && text->at(0).unicode() < 0x80 && text->at(0).unicode() > 0) {
            char ch = char(text->at(0).unicode());
            if (preview) preview->KeyPress(ch);
            if (ch) c->KeyPress(ch);
            if (!ch)
                consumed = true;
            else
                *text = QString(QChar(ch));
        }
    });
    return consumed;
}

bool WidgetBridge::key_up(TWinControl* c, QKeyEvent* e) {
    WORD key = virtual_key_of(e);
    if (!key) return false;
    const TShiftState shift = shift_of(e->modifiers());
    TCustomForm* form = GetParentForm(c);
    TWinControl* preview = form && form != c && form->KeyPreview() ? form : nullptr;
    guarded([&] {
        if (preview) preview->KeyUp(key, shift);
        if (key) c->KeyUp(key, shift);
    });
    return key == 0;
}

void WidgetBridge::focus_in(TWinControl* c) {
    if (is_form(c)) return;
    // The last focused control may be gone; then every container up to the form counts as entered.
    TWinControl* previous = control_alive(last_focus) ? last_focus : nullptr;
    last_focus = c;
    // The containers the focus comes into enter too, the outermost first.
    std::vector<TWinControl*> entered;
    // Take E1 in panel P1 and E2 in P3 inside P2, all on one form. Moving from E1 to E2 gives
    // entered as P3, P2, and DoEnter runs for P2, P3, then E2.
    for (TWinControl* p = c->Parent(); p && !is_form(p) && !contains(p, previous); p = p->Parent())
        entered.push_back(p);
    guarded([&] {
        for (auto it = entered.rbegin(); it != entered.rend(); ++it)
            (*it)->DoEnter();
        c->DoEnter();
    });
}

void WidgetBridge::focus_out(TWinControl* c) {
    if (is_form(c)) return;
    // Qt names the new focus before it tells the old one; none when the window itself lost the focus,
    // which leaves the controls as they are.
    TWinControl* next = control_of(QApplication::focusWidget());
    std::vector<TWinControl*> left;
    // left holds the containers the focus leaves, innermost first, and they exit after c.
    for (TWinControl* p = c->Parent(); next && p && !is_form(p) && !contains(p, next); p = p->Parent())
        left.push_back(p);
    guarded([&] {
        c->DoExit();
        for (TWinControl* p : left)
            if (control_alive(p)) p->DoExit();
    });
}

void WidgetBridge::resized(TWinControl* c) {
    guarded([&] { c->window_resized(); });
}

bool WidgetBridge::context_menu(bridged& b, const QPoint& local, const QPoint& global) {
    // The first menu found from the control under the point up through its parents is shown. Its
    // popup component is the control that owns the menu.
    for (TControl* t = b.control->ControlAtPos(local.x(), local.y()); t; t = t->Parent()) {
        if (TPopupMenu* m = t->PopupMenu()) {
            m->SetPopupComponent(t);
            guarded([&] { m->Popup(global.x(), global.y()); });
            return true;
        }
    }
    return false;
}

void WidgetBridge::forget(TWinControl* parent, TControl* child) {
    if (bridged* b = bridge_of(parent)) {
        if (b->capture == child) b->capture = nullptr;
        if (b->hover == child) b->hover = nullptr;
    }
}

void WidgetBridge::drop_loose(TGraphicControl* g) {
    if (!g->loose_ || !g->loose_->pending) return;
    g->loose_->pending = false;
    // Once removed from the list, the control is not flushed; a posted flush that finds the list
    // empty does nothing.
    if (bridged* b = bridge_of(g->Parent())) std::erase(b->loose, g);
}

} // namespace vcl
