#include "platform/vcl/qt_app.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>
#include <mutex>

namespace vcl {

namespace {

void set_default_env(const char* name, const char* value) {
    if (!std::getenv(name)) setenv(name, value, 0);
}

} // namespace

void ensure_qt() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (QCoreApplication::instance()) return;
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            set_default_env("QT_QPA_PLATFORM", "offscreen");
        set_default_env("QT_ENABLE_HIGHDPI_SCALING", "0");
        set_default_env("QT_SCALE_FACTOR", "1");
        set_default_env("QT_FONT_DPI", "96");
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
            Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
        static int argc = 1;
        static char name[] = "tarvex";
        static char* argv[] = {name, nullptr};
        // Lives until the process ends: windows and fonts may be used up to the last moment.
        static QApplication* app = new QApplication(argc, argv);
        // The windows speak Russian, so do Qt's own buttons and standard dialogs: their texts, and the
        // numbers, dates and month names they show. Without the translation files the texts stay
        // English.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        static QTranslator* qt_texts = new QTranslator(app);
        if (qt_texts->load(QLocale(QLocale::Russian, QLocale::Russia), "qtbase", "_",
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            app->installTranslator(qt_texts);
    });
}

} // namespace vcl
