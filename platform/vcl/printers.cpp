/*
 * Runs print jobs through a QPrinter at 600 dpi. choose_target aims it at a system printer or a
 * PDF file. BeginDoc opens a QPainter shifted to the printable corner. The canvas's device context
 * points at the page object, which answers GetDeviceCaps and draws pictures with that painter. A
 * job is running exactly while the painter exists.
 */
#include "platform/vcl/printers.h"

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/vcl/device_context.h"
#include "platform/vcl/qt_app.h"
#include "platform/vcl/text_codec.h"
#include "platform/vcl/widget_bridge.h"

namespace {

constexpr int dots_per_inch = 600;

// A reference to the one static pointer, so SetPrinter can swap it; null until the first Printer
// call.
TPrinter*& current_printer() {
    static TPrinter* printer = nullptr;
    return printer;
}

// A top-down copy of a surface's pixels (any row order), as the page takes pictures.
QImage picture_of(const vcl::surface& s) {
    // Each pixel's bytes are read as blue, green, red.
    QImage out(s.width, s.height, QImage::Format_RGB32);
    for (int y = 0; y < s.height; ++y) {
        const BYTE* from = s.row(y);
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < s.width; ++x, from += s.bytes_per_pixel)
            to[x] = qRgb(from[2], from[1], from[0]);
    }
    return out;
}

} // namespace

// The page of the running job: the device behind the printer's context.
class TPrinter::page final : public vcl::page_device {
public:
    explicit page(TPrinter& owner) : owner(owner) {}

    int caps(int index) const override {
        // Paper and printable area are worked out anew on each query, so they follow orientation,
        // paper and target changes.
        QPrinter& p = *owner.printer_;
        const QRect paper = p.paperRect(QPrinter::DevicePixel).toRect();
        const QRect printable = owner.printable_area();
        switch (index) {
        case HORZRES:
            return printable.width();
        case VERTRES:
            return printable.height();
        case PHYSICALWIDTH:
            return paper.width();
        case PHYSICALHEIGHT:
            return paper.height();
        case PHYSICALOFFSETX:
            return printable.left();
        case PHYSICALOFFSETY:
            return printable.top();
        case LOGPIXELSX:
        case LOGPIXELSY:
            return p.resolution();
        // Any other capability reads as 0.
        default:
            return 0;
        }
    }

    bool draw(const TRect& dest, const vcl::surface& picture, const TRect& source) override {
        QPainter* painter = owner.painter_.get();
        // Without a running job there is no painter, so nothing is drawn; a mirrored destination
        // also draws nothing.
        if (!painter || picture.empty() || dest.Width() <= 0 || dest.Height() <= 0) return false;
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawImage(QRect(dest.Left, dest.Top, dest.Width(), dest.Height()), picture_of(picture),
                           QRect(source.Left, source.Top, source.Width(), source.Height()));
        return true;
    }

private:
    TPrinter& owner;
};

TPrinter::TPrinter() {
    vcl::ensure_qt();
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setResolution(dots_per_inch);
    printer_->setPageSize(QPageSize(QPageSize::A4));
    page_ = std::make_unique<page>(*this);
    // Points the context at the page, so GetDeviceCaps and StretchDIBits on Handle reach it.
    canvas_.Handle()->page = page_.get();
}

TPrinter::~TPrinter() {
    // A running job is dropped rather than finished.
    if (Printing()) Abort();
}

const TStrings* TPrinter::Printers() {
    // Refilled on each call; the same list is returned each time, so an earlier pointer sees the
    // new names.
    printers_.Clear();
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        printers_.Add(vcl::from_qt(name));
    return &printers_;
}

void TPrinter::SetPrinterIndex(int index) {
    if (Printing()) throw EPrinter("Печать уже идёт");
    // -1 stands for the default printer; choosing a printer clears any PDF file.
    if (index < -1 || index >= Printers()->Count()) throw EPrinter("Нет такого принтера");
    index_ = index;
    file_name_.clear();
    choose_target();
}

void TPrinter::SetFileName(const std::string& path) {
    if (Printing()) throw EPrinter("Печать уже идёт");
    file_name_ = path;
    choose_target();
}

bool TPrinter::Available() {
    if (!file_name_.empty()) return true;
    // The index is checked against the list as it is now, since printers may come and go.
    if (index_ >= 0) return index_ < Printers()->Count();
    return !QPrinterInfo::defaultPrinterName().isEmpty();
}

TPrinterOrientation TPrinter::Orientation() const {
    return printer_->pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation orientation) {
    printer_->setPageOrientation(orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void TPrinter::SetPaperSize(double width_mm, double height_mm) {
    printer_->setPageSize(QPageSize(QSizeF(width_mm, height_mm), QPageSize::Millimeter));
}

int TPrinter::Copies() const {
    return printer_->copyCount();
}

void TPrinter::SetCopies(int copies) {
    // Fewer than 1 copy becomes 1.
    printer_->setCopyCount(std::max(1, copies));
}

void TPrinter::choose_target() {
    // The painter covers the whole paper; BeginDoc moves its origin to the printable area's corner.
    printer_->setFullPage(true);
    if (!file_name_.empty()) {
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(vcl::qt_text(vcl::native_path(file_name_)));
        return;
    }
    printer_->setOutputFormat(QPrinter::NativeFormat);
    printer_->setOutputFileName(QString());
    // An index past the current list falls back to the default printer.
    QString name = index_ >= 0 && index_ < Printers()->Count() ? vcl::qt_text(Printers()->Strings(index_))
                                                               : QPrinterInfo::defaultPrinterName();
    printer_->setPrinterName(name);
}

QRect TPrinter::printable_area() const {
    const QRect paper = printer_->paperRect(QPrinter::DevicePixel).toRect();
    // A file has no hardware margins: the whole paper is printable.
    if (!file_name_.empty()) return QRect(QPoint(0, 0), paper.size());
    // What the printer's driver can print, as its device context has it (Qt's own default margins
    // are not the printer's). The driver gives it for the paper upright; a landscape page is that
    // paper turned a quarter anticlockwise, so its left edge is the upright paper's bottom edge.
    QPageLayout layout = printer_->pageLayout();
    // Minimum margins in points, turned into pixels below at 600/72 ≈ 8.33 pixels per point: an 18
    // pt margin is 150 pixels.
    layout.setUnits(QPageLayout::Point);
    const QMarginsF upright = layout.minimumMargins();
    // Upright margins left 10, top 20, right 30, bottom 40 give a landscape page left 40, top 10,
    // right 20, bottom 30.
    const QMarginsF margins =
        layout.orientation() == QPageLayout::Landscape
            ? QMarginsF(upright.bottom(), upright.left(), upright.top(), upright.right())
            : upright;
    const double pixels_per_point = printer_->resolution() / 72.0;
    auto pixels = [&](double points) { return qRound(points * pixels_per_point); };
    const int left = pixels(margins.left()), top = pixels(margins.top());
    return QRect(left, top, paper.width() - left - pixels(margins.right()),
                 paper.height() - top - pixels(margins.bottom()));
}

void TPrinter::BeginDoc() {
    if (Printing()) throw EPrinter("Печать уже идёт");
    if (!Available()) throw EPrinter("Нет принтера для печати");
    // Aims again, so the job goes to the current default or list, not to the one seen when the
    // target was last set.
    choose_target();
    printer_->setDocName(vcl::qt_text(title_));
    auto painter = std::make_unique<QPainter>();
    // The painter is kept only after begin succeeds, so a refused job leaves Printing false.
    if (!painter->begin(printer_.get()))
        throw EPrinter("Принтер " + vcl::from_qt(printer_->printerName()) + " не принимает задание");
    // The device pixel at the printable corner becomes the origin.
    painter->translate(printable_area().topLeft());
    painter_ = std::move(painter);
}

void TPrinter::EndDoc() {
    if (!Printing()) throw EPrinter("Печать не начата");
    // The painter leaves the member first, so Printing is false even when EndDoc throws.
    std::unique_ptr<QPainter> painter = std::move(painter_);
    bool ended = painter->end();
    if (!ended || printer_->printerState() == QPrinter::Error)
        throw EPrinter("Задание не удалось напечатать");
}

void TPrinter::Abort() {
    if (!Printing()) return;
    std::unique_ptr<QPainter> painter = std::move(painter_);
    // Aborted before the painter ends, so the job is dropped rather than sent.
    printer_->abort();
    painter->end();
}

int TPrinter::PageWidth() {
    // Answered by the page's caps, so the width is the printable area's.
    return GetDeviceCaps(Handle(), HORZRES);
}

int TPrinter::PageHeight() {
    return GetDeviceCaps(Handle(), VERTRES);
}

TPrinter* Printer() {
    TPrinter*& p = current_printer();
    // Made on the first call and not deleted here.
    if (!p) p = new TPrinter; // lives for the program, as the VCL's printer object
    return p;
}

TPrinter* SetPrinter(TPrinter* printer) {
    TPrinter* old = current_printer();
    // Setting null makes the next Printer call make a new one.
    current_printer() = printer;
    return old;
}
