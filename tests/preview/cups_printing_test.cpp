// The shown frame printed through a real print service: a private cupsd with a cups-pdf queue, started
// for this test by tests/preview/cups_pdf_queue.sh (a CTest fixture); the PDF the queue writes into
// the owner's ~/PDF is found, turned into a picture and probed.

#include <pwd.h>
#include <unistd.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/vcl/printers.h"
#include "preview/print_layout.h"
#include "tests/preview/preview_window_fixture.h"
#include "tests/wait.h"

using namespace preview_test;
namespace fs = std::filesystem;

namespace {

constexpr const char* queue = "tarvex-pdf";
constexpr int raster_dpi = 30;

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

} // namespace

TEST_F(PreviewWindow, TheShownFrameIsPrintedThroughACupsQueue) {
    const char* server = std::getenv("CUPS_SERVER");
    ASSERT_TRUE(server != nullptr && fs::exists(server))
        << "no cupsd is running for this test: its fixture (tests/preview/cups_pdf_queue.sh start) did not "
           "start "
           "one; the fixture's output says why";
    const int index = Printer()->Printers()->IndexOf(queue);
    ASSERT_GE(index, 0) << "cupsd on " << server << " has no queue " << queue;

    open_clip(3);
    window->ScrollBar1->SetPosition(1);
    const std::set<fs::path> before = pdfs_in(pdf_folder());
    auto previous = vcl::set_print_dialog_handler([&](TPrinter& printer, bool) {
        printer.SetPrinterIndex(index);
        printer.SetOrientation(poPortrait);
        return true;
    });
    window->PrintClick(window->Button3);
    vcl::set_print_dialog_handler(previous);
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;

    // The job goes through the queue's filters and backend; the file is there once it is complete.
    fs::path printed;
    bool arrived = tvx::test::wait_for(
        [&] {
            for (const fs::path& p : pdfs_in(pdf_folder()))
                if (!before.count(p)) {
                    std::string cmd = "pdfinfo '" + p.string() + "' >/dev/null 2>&1";
                    if (std::system(cmd.c_str()) == 0) printed = p;
                }
            return !printed.empty();
        },
        tvx::test::patient, std::chrono::milliseconds(100));
    ASSERT_TRUE(arrived) << "no PDF from the queue in " << pdf_folder() << "; see the cupsd log next to "
                         << server;

    std::string png = (dir / "cups_page");
    std::string cmd = "pdftoppm -r " + std::to_string(raster_dpi) + " -png -singlefile '" + printed.string() +
                      "' '" + png + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    QImage page(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(page.isNull());
    const char* artifacts = std::getenv("TARVEX_TEST_ARTIFACTS");
    page.save(QString::fromUtf8(artifacts ? artifacts : ".") + "/printed_through_cups.png");
    // The page is laid out in the printable area, which starts at the paper's offset.
    TPrinter* p = Printer();
    const print_rect r = frame_print_rect(p->PageWidth(), p->PageHeight(), 64, 48);
    const double scale = raster_dpi / double(GetDeviceCaps(p->Handle(), LOGPIXELSX));
    const int x = int((GetDeviceCaps(p->Handle(), PHYSICALOFFSETX) + r.x + r.width / 2) * scale);
    const int y = int((GetDeviceCaps(p->Handle(), PHYSICALOFFSETY) + r.y + r.height / 4) * scale);
    const QRgb upper = page.pixel(x, y);
    const avi_test::colour c = avi_test::colour_of(1);
    EXPECT_NEAR(qRed(upper), c.r, 10);
    EXPECT_NEAR(qGreen(upper), c.g, 10);
    EXPECT_NEAR(qBlue(upper), c.b, 10);
    std::printf("printed through %s: %s, paper %dx%d, printable %dx%d at %d,%d\n", queue, printed.c_str(),
                GetDeviceCaps(p->Handle(), PHYSICALWIDTH), GetDeviceCaps(p->Handle(), PHYSICALHEIGHT),
                p->PageWidth(), p->PageHeight(), GetDeviceCaps(p->Handle(), PHYSICALOFFSETX),
                GetDeviceCaps(p->Handle(), PHYSICALOFFSETY));
    fs::remove(printed);
}
