#include "tests/platform/vcl/window_testing.h"

#include "platform/vcl/forms.h"
#include "platform/vcl/widget_bridge.h"

#include <QApplication>
#include <QImage>

namespace vcl::testing {

namespace {

// The window that receives the control's input, and where the control's origin lies in it.
QWidget* window_of(TControl* c, QPoint& origin) {
    origin = QPoint(0, 0);
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
        if (dynamic_cast<TCustomForm*>(w)) return w->client_widget();
        return w->widget();
    }
    if (!c->Parent()) return nullptr;
    origin = QPoint(c->Left(), c->Top());
    return c->Parent()->client_widget();
}

Qt::MouseButton qt_button(TMouseButton b) {
    return b == mbRight ? Qt::RightButton : b == mbMiddle ? Qt::MiddleButton : Qt::LeftButton;
}

Qt::MouseButtons held_buttons;

void send_mouse(TControl* c, QEvent::Type type, int x, int y, Qt::MouseButton button) {
    QPoint origin;
    QWidget* w = window_of(c, origin);
    if (!w) return;
    const QPoint pos = origin + QPoint(x, y);
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) held_buttons |= button;
    if (type == QEvent::MouseButtonRelease) held_buttons &= ~Qt::MouseButtons(button);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, held_buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QImage picture_of(TControl* c, QPoint& origin) {
    QWidget* w = window_of(c, origin);
    if (!w) return QImage();
    QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (dynamic_cast<TGraphicControl*>(c)) img = img.copy(QRect(origin, QSize(c->Width(), c->Height())));
    return img;
}

int qt_key(WORD vk) {
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return Qt::Key_0 + (vk - VK_NUMPAD0);
    if (vk >= VK_F1 && vk < VK_F1 + 24) return Qt::Key_F1 + (vk - VK_F1);
    switch (vk) {
    case VK_BACK:
        return Qt::Key_Backspace;
    case VK_TAB:
        return Qt::Key_Tab;
    case VK_RETURN:
        return Qt::Key_Return;
    case VK_SHIFT:
        return Qt::Key_Shift;
    case VK_CONTROL:
        return Qt::Key_Control;
    case VK_MENU:
        return Qt::Key_Alt;
    case VK_ESCAPE:
        return Qt::Key_Escape;
    case VK_SPACE:
        return Qt::Key_Space;
    case VK_PRIOR:
        return Qt::Key_PageUp;
    case VK_NEXT:
        return Qt::Key_PageDown;
    case VK_END:
        return Qt::Key_End;
    case VK_HOME:
        return Qt::Key_Home;
    case VK_LEFT:
        return Qt::Key_Left;
    case VK_UP:
        return Qt::Key_Up;
    case VK_RIGHT:
        return Qt::Key_Right;
    case VK_DOWN:
        return Qt::Key_Down;
    case VK_INSERT:
        return Qt::Key_Insert;
    case VK_DELETE:
        return Qt::Key_Delete;
    case VK_ADD:
        return Qt::Key_Plus;
    case VK_SUBTRACT:
        return Qt::Key_Minus;
    case VK_MULTIPLY:
        return Qt::Key_Asterisk;
    case VK_DIVIDE:
        return Qt::Key_Slash;
    case VK_DECIMAL:
        return Qt::Key_Period;
    default:
        return 0;
    }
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
    if (img.isNull() || x < 0 || y < 0 || x >= img.width() || y >= img.height()) return clNone;
    const QRgb p = img.pixel(x, y);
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

void double_click(TControl* control, int x, int y) {
    click(control, x, y);
    send_mouse(control, QEvent::MouseButtonDblClick, x, y, Qt::LeftButton);
    mouse_up(control, x, y);
}

void key(TWinControl* control, WORD vk, TShiftState shift) {
    QWidget* target = QApplication::focusWidget();
    QWidget* top = control->widget() ? control->widget()->window() : nullptr;
    if (!target || target->window() != top) target = control->widget();
    if (!target) return;
    Qt::KeyboardModifiers mods;
    if (shift & ssShift) mods |= Qt::ShiftModifier;
    if (shift & ssCtrl) mods |= Qt::ControlModifier;
    if (shift & ssAlt) mods |= Qt::AltModifier;
    const bool keypad = (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE);
    if (keypad) mods |= Qt::KeypadModifier;
    const int k = qt_key(vk);
    QString text;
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
    QKeyEvent down(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, k, mods, text);
    QApplication::sendEvent(target, &up);
}

void process_messages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace vcl::testing
