// The typefaces the windows name: each resolves to the font the program ships or scripts/setup
// installs, never to whatever fontconfig offers in its place (a symbol font draws digits as ticks).

#include "tests/console/console_fixture.h"

#include "console/cfg.h"
#include "console/winmain.h"
#include "platform/vcl/fonts.h"
#include "platform/vcl/qt_font.h"
#include "preview/printit.h"
#include "tests/console/speed_digits.h"
#include "tests/platform/vcl/window_testing.h"

#include <QFontInfo>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace {

using console_test::drawn_with_file;
using console_test::MainWindowTest;
using console_test::same_shape;
using console_test::text_shape;

std::string artifact(const std::string& name) {
    const char* dir = std::getenv("TARVEX_TEST_ARTIFACTS");
    std::filesystem::create_directories(dir ? dir : ".");
    return std::string(dir ? dir : ".") + "/" + name;
}

// The family each name the windows use must come out as.
const std::map<std::string, std::string> intended = {
    {"Niamey", "Niamey"},
    {"Pragmatica", "Pragmatica"},
    {"Impact", "Impact"},
    {"Arial", "Liberation Sans"},
    {"Verdana", "Liberation Sans"},
    {"Tahoma", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},
    {"Arial Narrow", "Liberation Sans Narrow"},
};

// Every font named by a control of the window (the window's own included).
void collect_fonts(TComponent* component, std::set<std::string>& names) {
    if (auto* control = dynamic_cast<TControl*>(component)) names.insert(control->Font()->Name());
    for (int i = 0; i < component->ComponentCount(); ++i)
        collect_fonts(component->Components(i), names);
}

class WindowFonts : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        for (const char* font : tvx::console::window_fonts)
            ASSERT_GE(AddFontResourceA(shipped(font).c_str()), 1) << font;
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        for (const char* font : tvx::console::window_fonts)
            RemoveFontResourceA(shipped(font).c_str());
    }
    static std::string shipped(const char* font) { return std::string(TARVEX_ROOT) + "/" + font; }
};

TEST_F(WindowFonts, EveryNamedFaceIsTheOneIntended) {
    open();
    std::set<std::string> names;
    collect_fonts(form, names);
    auto* settings = new TCONFIG(nullptr);
    collect_fonts(settings, names);
    auto* preview = new TForm3(nullptr);
    collect_fonts(preview, names);
    // The capture library's dialog and the frame band name these too.
    names.insert({"MS Sans Serif", "Tahoma", "Arial", "Arial Narrow"});
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(intended.count(name)) << "a face the windows name with no font intended for it";
        TFont font;
        font.SetName(name);
        font.SetHeight(-19);
        EXPECT_EQ(QFontInfo(vcl::qt_font(font)).family().toStdString(), intended.at(name));
    }
    TObject::Free(preview);
    TObject::Free(settings);
}

// The recorded speeds beside the speed displays, in red boxes: their digits are the shipped file's.
TEST_F(WindowFonts, TheRecordedSpeedsShowDigitsOfTheShippedFace) {
    open();
    form->TimeRefresh->SetEnabled(false); // the status refresh would hide the boxes: nothing records
    form->Show();
    for (TLabel* box : {form->lbLimSpeed1, form->lbLimSpeed2}) {
        box->SetCaption(" 45 ");
        box->SetVisible(true);
    }
    vcl::testing::process_messages();
    const std::string picture = artifact("console_recorded_speeds.png");
    ASSERT_TRUE(vcl::testing::save_picture(form->Panel1, picture));
    const QImage panel(QString::fromStdString(picture));
    const TLabel* box = form->lbLimSpeed1;
    const QImage shown = text_shape(panel.copy(box->Left(), box->Top(), box->Width(), box->Height()));
    const QImage reference =
        drawn_with_file(shipped(tvx::console::impact_font), -box->Font()->Height(), QStringLiteral("45"));
    reference.save(QString::fromStdString(artifact("console_recorded_speeds_reference.png")));
    ASSERT_FALSE(shown.isNull()) << "no digits in the box";
    EXPECT_TRUE(same_shape(shown, text_shape(reference)));
    EXPECT_EQ(console_test::read_speed(shown, shipped(tvx::console::impact_font), -box->Font()->Height()),
              45);
}

} // namespace
