// The two prints from the preview window into PDF files, turned into pictures with pdftoppm and probed
// where the layout puts the pictures; and prints that cannot be made.

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QImage>
#include <QPrintDialog>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <functional>

#include <cstdlib>

#include "platform/vcl/jpeg.h"
#include "platform/vcl/printers.h"
#include "preview/print_layout.h"
#include "tests/preview/preview_window_fixture.h"

using namespace preview_test;

namespace {

// pdftoppm's resolution: a twentieth of the printer's 600 dots per inch.
constexpr int raster_dpi = 30;
// Device pixels at 600 dpi become raster pixels at a factor of 0.05: a 4960-pixel page is 248
// pixels wide.
constexpr double raster_scale = raster_dpi / 600.0;

class PreviewPrinting : public PreviewWindow {
protected:
    // Runs a print command with the print dialog choosing a PDF file in the given orientation, and
    // returns the page as a picture.
    QImage print_to_pdf(const std::function<void()>& command, TPrinterOrientation orientation) {
        // The pages counter gives each call its own PDF and picture name; pdftoppm's -singlefile
        // writes the picture with .png added.
        std::string pdf = dir / ("page" + std::to_string(++pages) + ".pdf");
        // The handler captures pdf and orientation by reference, which holds because the previous
        // handler is back in place before this method returns.
        auto previous = vcl::set_print_dialog_handler([&](TPrinter& printer, bool setup) {
            EXPECT_FALSE(setup);
            printer.SetFileName(pdf);
            printer.SetOrientation(orientation);
            return true;
        });
        command();
        vcl::set_print_dialog_handler(previous);
        std::string png = dir / ("page" + std::to_string(pages));
        std::string cmd =
            "pdftoppm -r " + std::to_string(raster_dpi) + " -png -singlefile '" + pdf + "' '" + png + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return QImage(QString::fromStdString(png + ".png")).convertToFormat(QImage::Format_RGB32);
    }
    // Whether the picture shows frame k's coding in rectangle r (device pixels): its colour in the
    // upper half, white in the lower.
    static ::testing::AssertionResult printed_frame(const QImage& page, const print_rect& r, int k) {
        // Maps a fraction of the rectangle to a raster pixel: x 250 and width 4460 at 0.5 give
        // device 2480, raster 124.
        auto at = [&](double fx, double fy) {
            return page.pixel(int((r.x + r.width * fx) * raster_scale),
                              int((r.y + r.height * fy) * raster_scale));
        };
        const avi_test::colour c = avi_test::colour_of(k);
        // Each channel may be 8 off, to allow for the PDF's rendering.
        auto near = [](QRgb p, int r, int g, int b) {
            return std::abs(qRed(p) - r) <= 8 && std::abs(qGreen(p) - g) <= 8 && std::abs(qBlue(p) - b) <= 8;
        };
        QRgb upper = at(0.5, 0.25), lower = at(0.5, 0.75);
        if (near(upper, c.r, c.g, c.b) && near(lower, 255, 255, 255)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "upper " << std::hex << upper << " lower " << lower << std::dec << ", frame " << k;
    }
    // Keeps a printed page in the test artifacts, for a person to look at.
    static void keep(const QImage& page, const char* name) {
        const char* artifacts = std::getenv("TARVEX_TEST_ARTIFACTS");
        page.save(QString::fromUtf8(artifacts ? artifacts : ".") + "/" + name);
    }
    static bool white(QRgb p) { return qRed(p) > 245 && qGreen(p) > 245 && qBlue(p) > 245; }
    // Reads a device capability of the current printer.
    static int paper(int index) { return GetDeviceCaps(Printer()->Handle(), index); }
    int pages = 0;
};

} // namespace

TEST_F(PreviewPrinting, TheShownFrameIsPrintedWhereTheLayoutPutsIt) {
    open_clip(5);
    // Position 3 shows frame 3, which the print must show.
    window->ScrollBar1->SetPosition(3);
    for (TPrinterOrientation orientation : {poPortrait, poLandscape}) {
        SCOPED_TRACE(orientation == poPortrait ? "portrait" : "landscape");
        QImage page = print_to_pdf([&] { window->PrintClick(nullptr); }, orientation);
        ASSERT_FALSE(page.isNull());
        keep(page, orientation == poPortrait ? "printed_frame_portrait.png" : "printed_frame_landscape.png");
        const int pw = paper(PHYSICALWIDTH), ph = paper(PHYSICALHEIGHT);
        EXPECT_EQ(pw, Printer()->PageWidth()) << "a file's page is printable to its edges";
        EXPECT_EQ(pw > ph, orientation == poLandscape);
        EXPECT_NEAR(page.width(), pw * raster_scale, 1);
        const print_rect r = frame_print_rect(pw, ph, 64, 48);
        EXPECT_TRUE(printed_frame(page, r, 3));
        // Three raster pixels left of the picture at mid height, and three below it at the page's
        // middle, must be white paper.
        EXPECT_TRUE(white(page.pixel(int(r.x * raster_scale) - 3, int((r.y + r.height / 2) * raster_scale))))
            << "nothing left of the picture";
        EXPECT_TRUE(white(page.pixel(page.width() / 2, int((r.y + r.height) * raster_scale) + 3)))
            << "nothing below it";
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PreviewPrinting, TheStoryboardShowsTwelveFramesInOrder) {
    open_clip(5);
    window->ScrollBar1->SetPosition(2);
    // The window is at position 2; the storyboard prints its 12 pictures from the whole 5-frame
    // clip.
    QImage page = print_to_pdf([&] { window->N6Click(nullptr); }, poPortrait);
    ASSERT_FALSE(page.isNull());
    keep(page, "printed_storyboard.png");
    const storyboard_grid grid = storyboard_grid_for(paper(PHYSICALWIDTH), paper(PHYSICALHEIGHT), 64, 48);
    for (int k = 0; k < storyboard_pictures; ++k)
        EXPECT_TRUE(printed_frame(page, grid.picture(k), storyboard_frame(k, 5))) << "picture " << k;
    // Printing the storyboard must leave the window at the frame it was showing.
    EXPECT_EQ(window->ScrollBar1->Position(), 2) << "the window stays at its frame";
    EXPECT_EQ(window->mFrameLabel->Caption(), "кадр 3/5");
    EXPECT_TRUE(shows_frame(2));
}

TEST_F(PreviewPrinting, ThePhotoIsPrintedAtItsOwnProportions) {
    open_clip(2);
    std::string photo = dir / "photo.jpg";
    {
        auto big = coded_bitmap(160, 240, pf24bit, 9);
        TJPEGImage jpeg;
        jpeg.Assign(big.get());
        jpeg.SaveToFile(photo);
    }
    window->SetHiResPhoto(photo);
    // Shows the 160 × 240 photo coded 9, so the print must use the photo's proportions and not the
    // clip's.
    window->ui_HiResPhotoClick(nullptr);
    QImage page = print_to_pdf([&] { window->PrintClick(nullptr); }, poPortrait);
    const print_rect r = frame_print_rect(paper(PHYSICALWIDTH), paper(PHYSICALHEIGHT), 160, 240);
    EXPECT_GT(r.height, r.width);
    EXPECT_TRUE(printed_frame(page, r, 9));
}

TEST_F(PreviewPrinting, WithoutAPrinterOrAPictureNothingIsPrintedAndTheOperatorIsTold) {
    // No print service answers here.
    setenv("CUPS_SERVER", (dir / "no-cups.sock").c_str(), 1);
    auto previous = vcl::set_print_dialog_handler([](TPrinter&, bool) { return true; });
    open_clip(2);
    // Each print fails with one error box, two in all.
    EXPECT_FALSE(window->PrintFrame());
    EXPECT_FALSE(window->PrintStoryboard());
    ASSERT_EQ(boxes.boxes.size(), 2u);
    for (const auto& box : boxes.boxes) {
        EXPECT_EQ(box.text, "Не удалось получить доступ к принтеру по умолчанию");
        EXPECT_EQ(box.type & MB_ICONMASK, MB_ICONERROR);
    }

    boxes.boxes.clear();
    Printer()->SetFileName(dir / "nothing.pdf");
    // The missing clip shows its own box, so the boxes are cleared again after it.
    window->LoadClip(dir / "missing.avi");
    boxes.boxes.clear();
    // Even with a file to print to, neither print is made and the PDF is not created.
    EXPECT_FALSE(window->PrintFrame()) << "no frame is shown";
    EXPECT_FALSE(window->PrintStoryboard()) << "no clip is open";
    EXPECT_EQ(boxes.boxes.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir / "nothing.pdf"));
    vcl::set_print_dialog_handler(previous);
}

// The printer setup only chooses the printer: its window confirms with OK, not with a print button;
// the print dialog confirms with "Печать". Cancelling either prints nothing.
TEST_F(PreviewPrinting, ThePrinterSetupConfirmsWithOKAndThePrintDialogWithPrint) {
    setenv("CUPS_SERVER", (dir / "no-cups.sock").c_str(), 1);
    // An empty handler lets the real dialogs open.
    auto previous = vcl::set_print_dialog_handler({}); // the real windows
    open_clip(2);
    struct {
        const char* what;
        std::function<void()> command;
        const char* picture;
        std::string confirm;
    } rows[] = {
        {"printer setup", [&] { window->PrintPropClick(window->N3); }, "printer_setup_dialog.png", "OK"},
        {"print dialog", [&] { window->PrintClick(window->Button3); }, "print_dialog.png", "Печать"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::string confirm;
        QElapsedTimer waited;
        waited.start();
        // Looks for the print dialog every 20 ms for up to 10 s; if none appears, any modal window
        // is closed so the command cannot hang the test.
        std::function<void()> answer = [&] {
            auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!d && waited.elapsed() < 10000) return void(QTimer::singleShot(20, answer));
            if (!d) { // never a hang: whatever window is open goes
                if (QWidget* open = QApplication::activeModalWidget()) open->close();
                return;
            }
            if (auto* buttons = d->findChild<QDialogButtonBox*>())
                confirm = buttons->button(QDialogButtonBox::Ok)->text().remove('&').toStdString();
            keep(d->grab().toImage(), row.picture);
            // Cancelling the dialog means nothing is printed and no message box is expected.
            d->reject();
        };
        QTimer::singleShot(20, answer);
        row.command();
        EXPECT_EQ(confirm, row.confirm);
    }
    vcl::set_print_dialog_handler(previous);
    EXPECT_TRUE(boxes.boxes.empty()) << "nothing printed, nothing to say";
}
