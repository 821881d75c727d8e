// The prints through a real print service: a private cupsd with two cups-pdf queues, one of them with an
// unprintable border, started for this test by tests/preview/cups_pdf_queue.sh (a CTest fixture); the
// PDF a queue writes into the owner's ~/PDF is found, turned into a picture and probed.

#include <pwd.h>
#include <unistd.h>

#include <QImage>
#include <QTransform>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/vcl/printers.h"
#include "preview/print_layout.h"
#include "tests/preview/preview_window_fixture.h"
#include "tests/wait.h"

using namespace preview_test;
namespace fs = std::filesystem;

namespace {

constexpr const char* whole_paper_queue = "tarvex-pdf";
constexpr const char* border_queue = "tarvex-pdf-border";
// The border queue's unprintable border on A4 (its driver's imageable area), in printer pixels at 600
// dots per inch: 12 points left and right, 18 points top and bottom.
constexpr int border_x = 100, border_y = 150;
constexpr int raster_dpi = 60;
// A job passes the queue's filters and its backend's Ghostscript, slow on a loaded machine.
constexpr std::chrono::seconds job_deadline{90};

// Where cups-pdf puts a job's PDF: the job owner's ~/PDF.
fs::path pdf_folder() {
    const passwd* user = getpwuid(getuid());
    return fs::path(user != nullptr ? user->pw_dir : "/") / "PDF";
}

std::set<fs::path> pdfs_in(const fs::path& folder) {
    std::set<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".pdf") found.insert(entry.path());
    return found;
}

// A print command through a queue of the test's cupsd: the print dialog chooses the queue, portrait;
// the page the queue wrote comes back as a picture at raster_dpi.
class CupsPrinting : public PreviewWindow {
protected:
    void SetUp() override {
        PreviewWindow::SetUp();
        server = std::getenv("CUPS_SERVER");
        ASSERT_TRUE(server != nullptr && fs::exists(server))
            << "no cupsd is running for this test: its fixture (tests/preview/cups_pdf_queue.sh start) did "
               "not start one; the fixture's output says why";
    }

    QImage print_through(const char* queue, const std::function<void()>& command,
                         TPrinterOrientation orientation = poPortrait) {
        const int index = Printer()->Printers()->IndexOf(queue);
        EXPECT_GE(index, 0) << "cupsd on " << server << " has no queue " << queue;
        if (index < 0) return {};
        // Every test build's queues write into the same ~/PDF: the job is found by a title of its own.
        const std::string title =
            "TarvexTest" + std::to_string(getpid()) + "p" + std::to_string(pages + 1) + "e";
        Printer()->SetTitle(title);
        auto previous = vcl::set_print_dialog_handler([&](TPrinter& printer, bool) {
            printer.SetPrinterIndex(index);
            printer.SetOrientation(orientation);
            return true;
        });
        command();
        vcl::set_print_dialog_handler(previous);
        Printer()->SetTitle("Tarvex");
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;

        // The job goes through the queue's filters and backend; the file is there once it is complete.
        fs::path printed;
        bool arrived = tvx::test::wait_for(
            [&] {
                for (const fs::path& p : pdfs_in(pdf_folder()))
                    if (p.filename().string().find(title) != std::string::npos) {
                        std::string cmd = "pdfinfo '" + p.string() + "' >/dev/null 2>&1";
                        if (std::system(cmd.c_str()) == 0) printed = p;
                    }
                return !printed.empty();
            },
            job_deadline, std::chrono::milliseconds(100));
        EXPECT_TRUE(arrived) << "no PDF from " << queue << " in " << pdf_folder()
                             << "; see the cupsd log next to " << server;
        if (!arrived) return {};
        std::string png = dir / ("cups_page" + std::to_string(++pages));
        std::string cmd = "pdftoppm -r " + std::to_string(raster_dpi) + " -png -singlefile '" +
                          printed.string() + "' '" + png + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::printf("printed through %s: %s, paper %dx%d, printable %dx%d at %d,%d\n", queue, printed.c_str(),
                    caps(PHYSICALWIDTH), caps(PHYSICALHEIGHT), caps(HORZRES), caps(VERTRES),
                    caps(PHYSICALOFFSETX), caps(PHYSICALOFFSETY));
        fs::remove(printed);
        QImage page = QImage(QString::fromStdString(png + ".png")).convertToFormat(QImage::Format_RGB32);
        // The print service turns a landscape page upright, a quarter clockwise; it is turned back.
        if (orientation == poLandscape && page.height() > page.width())
            page = page.transformed(QTransform().rotate(90));
        return page;
    }
    static int caps(int index) { return GetDeviceCaps(Printer()->Handle(), index); }
    // The page's pixel at (x, y) printer pixels from the paper's corner.
    static QRgb at(const QImage& page, double x, double y) {
        const double scale = raster_dpi / double(caps(LOGPIXELSX));
        return page.pixel(int(x * scale), int(y * scale));
    }
    static bool near(QRgb p, const avi_test::colour& c) {
        return std::abs(qRed(p) - c.r) <= 10 && std::abs(qGreen(p) - c.g) <= 10 &&
               std::abs(qBlue(p) - c.b) <= 10;
    }
    static bool white(QRgb p) { return qRed(p) > 245 && qGreen(p) > 245 && qBlue(p) > 245; }
    static void keep(const QImage& page, const char* name) {
        const char* artifacts = std::getenv("TARVEX_TEST_ARTIFACTS");
        page.save(QString::fromUtf8(artifacts ? artifacts : ".") + "/" + name);
    }

    const char* server = nullptr;
    int pages = 0;
};

} // namespace

TEST_F(CupsPrinting, TheShownFrameIsPrintedThroughACupsQueue) {
    open_clip(3);
    window->ScrollBar1->SetPosition(1);
    QImage page = print_through(whole_paper_queue, [&] { window->PrintClick(window->Button3); });
    ASSERT_FALSE(page.isNull());
    keep(page, "printed_through_cups.png");
    EXPECT_EQ(caps(PHYSICALOFFSETX), 0) << "the queue's driver prints to the paper's edges";
    EXPECT_EQ(caps(PHYSICALOFFSETY), 0);
    const print_rect r = frame_print_rect(caps(PHYSICALWIDTH), caps(PHYSICALHEIGHT), 64, 48);
    EXPECT_TRUE(
        near(at(page, caps(PHYSICALOFFSETX) + r.x + r.width / 2, caps(PHYSICALOFFSETY) + r.y + r.height / 4),
             avi_test::colour_of(1)));
}

// Pictures are placed from the corner of the area the printer can print, the page's size being the
// paper's: the first storyboard picture starts at that corner, the shown frame 250 pixels below it.
TEST_F(CupsPrinting, OnAPrinterWithABorderThePrintsStartAtThePrintableCorner) {
    open_clip(5);
    window->ScrollBar1->SetPosition(3);
    QImage board = print_through(border_queue, [&] { window->N6Click(nullptr); });
    ASSERT_FALSE(board.isNull());
    keep(board, "printed_storyboard_with_border.png");
    EXPECT_EQ(caps(PHYSICALOFFSETX), border_x);
    EXPECT_EQ(caps(PHYSICALOFFSETY), border_y);
    EXPECT_EQ(caps(HORZRES), caps(PHYSICALWIDTH) - 2 * border_x);
    EXPECT_EQ(caps(VERTRES), caps(PHYSICALHEIGHT) - 2 * border_y);
    EXPECT_NEAR(board.width(), caps(PHYSICALWIDTH) * raster_dpi / 600.0, 1);

    // Probes a raster pixel and a half inside and outside each edge.
    const double step = 1.5 * 600 / raster_dpi;
    const storyboard_grid grid = storyboard_grid_for(caps(PHYSICALWIDTH), caps(PHYSICALHEIGHT), 64, 48);
    const print_rect first = grid.picture(0);
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(first.y, 0);
    EXPECT_TRUE(near(at(board, border_x + step, border_y + step), avi_test::colour_of(0))) << "its corner";
    EXPECT_TRUE(white(at(board, border_x - step, border_y + step))) << "nothing left of it";
    EXPECT_TRUE(white(at(board, border_x + step, border_y - step))) << "nothing above it";
    for (int k = 1; k < storyboard_pictures; ++k) {
        const print_rect r = grid.picture(k);
        EXPECT_TRUE(near(at(board, border_x + r.x + step, border_y + r.y + step),
                         avi_test::colour_of(storyboard_frame(k, 5))))
            << "picture " << k;
        EXPECT_TRUE(white(at(board, border_x + r.x - step, border_y + r.y + step))) << "picture " << k;
    }

    // On a landscape page the border is turned with the paper.
    boxes.boxes.clear();
    QImage single = print_through(
        border_queue, [&] { window->PrintClick(nullptr); }, poLandscape);
    ASSERT_FALSE(single.isNull());
    keep(single, "printed_frame_with_border.png");
    EXPECT_EQ(caps(PHYSICALOFFSETX), border_y);
    EXPECT_EQ(caps(PHYSICALOFFSETY), border_x);
    EXPECT_EQ(caps(HORZRES), caps(PHYSICALWIDTH) - 2 * border_y);
    const int x = caps(PHYSICALOFFSETX), y = caps(PHYSICALOFFSETY);
    const print_rect r = frame_print_rect(caps(PHYSICALWIDTH), caps(PHYSICALHEIGHT), 64, 48);
    EXPECT_EQ(r.y, 250);
    const avi_test::colour c = avi_test::colour_of(3);
    EXPECT_TRUE(near(at(single, x + r.x + step, y + r.y + step), c)) << "its top left corner";
    EXPECT_TRUE(near(at(single, x + r.x + r.width - step, y + r.y + step), c)) << "its top right corner";
    EXPECT_TRUE(white(at(single, x + r.x - step, y + r.y + step))) << "nothing left of it";
    EXPECT_TRUE(white(at(single, x + r.x + step, y + r.y - step))) << "nothing above it";
    EXPECT_TRUE(white(at(single, x + r.x + r.width + step, y + r.y + step))) << "nothing right of it";
}
