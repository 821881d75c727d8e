/*
 * Turns a control and a point in its client area into the Qt widget that gets the input and a
 * position in that widget. It then builds Qt mouse, enter, leave and key events and delivers them
 * with QApplication::sendEvent, so the handlers have run by the time each function returns. A
 * windowed control maps to its own widget, or for a form to its client widget; a graphic control
 * has no widget, so it maps to its parent's client widget, offset by its Left and Top. Pressed
 * buttons are kept across calls in one shared mask, and pictures are grabbed the same way and
 * cropped to a graphic control's bounds.
 */
#include "tests/platform/vcl/window_testing.h"

#include "platform/vcl/forms.h"
#include "platform/vcl/key_map.h"
#include "platform/vcl/widget_bridge.h"

#include <QApplication>
#include <QImage>

namespace vcl::testing {

namespace {

// The window that receives the control's input, and where the control's origin lies in it.
QWidget* window_of(TControl* c, QPoint& origin) {
    // A windowed control keeps the origin (0,0) because its widget's coordinates already start at
    // the control.
    origin = QPoint(0, 0);
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
        if (dynamic_cast<TCustomForm*>(w)) return w->client_widget();
        return w->widget();
    }
    // A graphic control without a parent has no widget to receive input, so callers get null and
    // send nothing.
    if (!c->Parent()) return nullptr;
    // Example: a paint box at Left 20, Top 20 that is hit at (5,5) receives the event at (25,25)
    // in its parent's client widget.
    origin = QPoint(c->Left(), c->Top());
    return c->Parent()->client_widget();
}

// Any button other than right or middle maps to the left button.
Qt::MouseButton qt_button(TMouseButton b) {
    return b == mbRight ? Qt::RightButton : b == mbMiddle ? Qt::MiddleButton : Qt::LeftButton;
}

// Holds the buttons pressed and not yet released, shared by every send_mouse call. Each Qt event
// carries this set, so a release must follow its press for later events to report the right
// buttons.
Qt::MouseButtons held_buttons;

void send_mouse(TControl* c, QEvent::Type type, int x, int y, Qt::MouseButton button) {
    QPoint origin;
    QWidget* w = window_of(c, origin);
    if (!w) return;
    const QPoint pos = origin + QPoint(x, y);
    // A double click counts as a press for the held set, and a release clears only its own button.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) held_buttons |= button;
    if (type == QEvent::MouseButtonRelease) held_buttons &= ~Qt::MouseButtons(button);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, held_buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QImage picture_of(TControl* c, QPoint& origin) {
    QWidget* w = window_of(c, origin);
    if (!w) return QImage();
    QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A graphic control shares its parent's widget, so the image is cut to the control's rectangle
    // and pixel (0,0) becomes the control's top-left corner.
    if (dynamic_cast<TGraphicControl*>(c)) img = img.copy(QRect(origin, QSize(c->Width(), c->Height())));
    return img;
}

} // namespace

bool save_picture(TControl* control, const std::string& png_path) {
    QPoint origin;
    const QImage img = picture_of(control, origin);
    return !img.isNull() && img.save(QString::fromStdString(png_path), "PNG");
}

TColor pixel_at(TControl* control, int x, int y) {
    QPoint origin;
    const QImage img = picture_of(control, origin);
    // Coordinates are relative to picture_of's image, which for a form is its client area; points
    // outside it give clNone instead of reading out of bounds.
    if (img.isNull() || x < 0 || y < 0 || x >= img.width() || y >= img.height()) return clNone;
    const QRgb p = img.pixel(x, y);
    // Qt gives the colour as 0xAARRGGBB; red is moved to the low byte and blue to the third byte,
    // which gives TColor's 0x00BBGGRR order.
    return TColor(qRed(p) | qGreen(p) << 8 | qBlue(p) << 16);
}

void mouse_down(TControl* control, int x, int y, TMouseButton button) {
    send_mouse(control, QEvent::MouseButtonPress, x, y, qt_button(button));
}

void mouse_up(TControl* control, int x, int y, TMouseButton button) {
    send_mouse(control, QEvent::MouseButtonRelease, x, y, qt_button(button));
}

void mouse_move(TControl* control, int x, int y) {
    send_mouse(control, QEvent::MouseMove, x, y, Qt::NoButton);
}

// The event goes straight to the widget and the pointer is not moved; a control with a null widget
// gets nothing.
void pointer_enter(TWinControl* control) {
    if (QWidget* w = control->widget()) {
        QEnterEvent e(QPointF(0, 0), QPointF(0, 0), w->mapToGlobal(QPointF(0, 0)));
        QApplication::sendEvent(w, &e);
    }
}

void pointer_leave(TWinControl* control) {
    if (QWidget* w = control->widget()) {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
}

void click(TControl* control, int x, int y, TMouseButton button) {
    mouse_down(control, x, y, button);
    mouse_up(control, x, y, button);
}

// The second press is sent as MouseButtonDblClick, the same sequence the window system delivers
// for a double click.
void double_click(TControl* control, int x, int y) {
    click(control, x, y);
    send_mouse(control, QEvent::MouseButtonDblClick, x, y, Qt::LeftButton);
    mouse_up(control, x, y);
}

void key(TWinControl* control, WORD vk, TShiftState shift) {
    // The key goes where a real keystroke would: to the application's focus widget if it lies in
    // the control's top-level window, otherwise to the control's own widget.
    QWidget* target = QApplication::focusWidget();
    QWidget* top = control->widget() ? control->widget()->window() : nullptr;
    if (!target || target->window() != top) target = control->widget();
    if (!target) return;
    Qt::KeyboardModifiers mods;
    if (shift & ssShift) mods |= Qt::ShiftModifier;
    if (shift & ssCtrl) mods |= Qt::ControlModifier;
    if (shift & ssAlt) mods |= Qt::AltModifier;
    const QtKey qt = qt_key(vk);
    if (qt.keypad) mods |= Qt::KeypadModifier;
    const int k = qt.key;
    QString text;
    // Only space, letters, digits, numpad digits and numpad plus and minus get text; every other
    // key is sent with empty text. Letter case follows ssShift, so 'A' without shift gives "a".
    if (vk == VK_SPACE)
        text = " ";
    else if (vk >= 'A' && vk <= 'Z')
        text = QChar((shift & ssShift) ? vk : vk - 'A' + 'a');
    else if (vk >= '0' && vk <= '9')
        text = QChar(vk);
    else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        text = QChar('0' + (vk - VK_NUMPAD0));
    else if (vk == VK_ADD)
        text = "+";
    else if (vk == VK_SUBTRACT)
        text = "-";
    // The press and the release carry the same key code, modifiers and text.
    QKeyEvent down(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, k, mods, text);
    QApplication::sendEvent(target, &up);
}

// Handles only the events already queued and returns without waiting for new ones.
void process_messages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace vcl::testing
