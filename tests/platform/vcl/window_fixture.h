#pragma once
// Shared by the window tests: a recording message-box sink, event logs and a shown form.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/widget_bridge.h"
#include "platform/win32/codepage.h"
#include "platform/win32/messagebox.h"
#include "tests/wait.h"

namespace vcl_test {

// Message boxes shown while it lives, with UTF-8 texts; every box is answered with IDOK.
class box_recorder {
public:
    box_recorder()
        : sink_([this](const tvx::win32::message_box_request& r) {
              boxes.push_back(
                  {tvx::win32::cp1251_to_utf8(r.text), tvx::win32::cp1251_to_utf8(r.caption), r.type});
              return IDOK;
          }) {}
    struct box {
        std::string text;
        std::string caption;
        UINT type;
    };
    std::vector<box> boxes;

private:
    tvx::win32::scoped_message_box_sink sink_;
};

// Runs the message loop until done() holds or `ms` pass.
inline bool wait_for(const std::function<bool()>& done, int ms = 10000) {
    return tvx::test::wait_for(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return done();
        },
        std::chrono::milliseconds(ms), std::chrono::milliseconds(0));
}

// A form shown on the offscreen screen, destroyed (OnDestroy first) at the end of the test.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        vcl::ensure_windows();
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 300, 200);
    }
    void TearDown() override { TObject::Free(form); }
    void show() {
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->widget()));
    }
    QWidget* client() const { return form->client_widget(); }
    QImage grab_client() const { return client()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    TForm* form = nullptr;
    std::vector<std::string> log;
};

// A double click as the window system delivers it: press, release, double click, release.
inline void double_click(QWidget* w, QPoint pos, Qt::MouseButton b = Qt::LeftButton) {
    auto send = [&](QEvent::Type t, Qt::MouseButtons held) {
        QMouseEvent e(t, pos, w->mapToGlobal(pos), b, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, b);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, b);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

// The 0x00BBGGRR value of an image pixel.
inline TColor pixel(const QImage& img, int x, int y) {
    const QRgb p = img.pixel(x, y);
    return TColor(qRed(p) | qGreen(p) << 8 | qBlue(p) << 16);
}

} // namespace vcl_test
