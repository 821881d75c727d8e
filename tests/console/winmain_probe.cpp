// The program's entry point run as tarvex runs it, watched, for a test to see what the operator is
// shown. "lens=exception" or "lens=text" plugs in a lens whose driver throws, a window-layer exception
// or a plain text, when the console opens it: an exception that escapes the main window's creation.
// Written to "shown.txt" in the current folder: each message box (its title, text and icon; a picture
// of it beside), which is then answered with its button; the faces of the main window's clock and
// limit display once the window is up (a picture of its speed panel beside), which is then closed by
// its exit button; and what the entry point returned.

#include "console/unit1.h"
#include "console/winmain.h"
#include "engine/devices/lens.h"
#include "platform/ftd2xx/virtual_device.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_font.h"
#include "platform/vcl/sysutils.h"
#include "platform/vcl/widget_bridge.h"
#include "tests/platform/vcl/window_testing.h"

#include <QApplication>
#include <QFontInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::ofstream shown("shown.txt");

class throwing_lens : public tvx::ftd2xx::virtual_device {
public:
    explicit throwing_lens(bool window_exception)
        : virtual_device(ILens::default_device), window_exception(window_exception) {}

protected:
    void on_open() override {
        if (window_exception) throw Exception("Объектив не отвечает");
        throw "the lens driver failed";
    }
    void on_byte(BYTE) override {}

private:
    const bool window_exception;
};

const char* icon_name(QMessageBox::Icon icon) {
    switch (icon) {
    case QMessageBox::Critical:
        return "stop";
    case QMessageBox::Warning:
        return "warning";
    case QMessageBox::Information:
        return "information";
    case QMessageBox::Question:
        return "question";
    default:
        return "none";
    }
}

void look(const std::string& picture_name) {
    static int boxes = 0;
    static bool window_seen = false;
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        if (box->property("seen").toBool() || box->buttons().isEmpty()) return;
        box->setProperty("seen", true);
        shown << "box title: " << box->windowTitle().toStdString() << "\n"
              << "box text: " << box->text().toStdString() << "\n"
              << "box icon: " << icon_name(box->icon()) << "\n"
              << std::flush;
        box->grab().save(QString::fromStdString(picture_name + "_box" + std::to_string(++boxes) + ".png"));
        box->buttons().front()->click();
        return;
    }
    if (window_seen || !Form1 || !Form1->Visible()) return;
    window_seen = true;
    const TLabel* limit = Form1->Label12;
    shown << "clock face: " << QFontInfo(vcl::qt_font(*Form1->RxClock1->Font())).family().toStdString()
          << "\n"
          << "limit face: " << QFontInfo(vcl::qt_font(*limit->Font())).family().toStdString() << "\n"
          << "limit: " << limit->Left() << " " << limit->Top() << " " << limit->Width() << " "
          << limit->Height() << "\n"
          << std::flush;
    vcl::testing::save_picture(Form1->Panel1, picture_name + "_speeds.png");
    vcl::testing::click(Form1->CButton2, Form1->CButton2->Width() / 2, Form1->CButton2->Height() / 2);
}

} // namespace

int main(int argc, char** argv) {
    std::string picture_name = "winmain";
    for (int i = 1; i < argc; ++i) {
        const std::string lens = argv[i];
        if (lens == "lens=exception" || lens == "lens=text") {
            tvx::ftd2xx::register_device(std::make_shared<throwing_lens>(lens == "lens=exception"));
            picture_name += "_" + lens.substr(5);
        }
    }
    vcl::ensure_windows();
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] { look(picture_name); });
    watcher.start(50);
    const int code = WinMain(nullptr, nullptr, nullptr, 0);
    shown << "returned: " << code << "\n" << std::flush;
    watcher.stop();
    Application->DestroyComponents();
    return code;
}
