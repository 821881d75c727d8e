#pragma once
// The printer object: print jobs on a printer of the system's print service (CUPS) or into a PDF file,
// over Qt's printing. Coordinates are device pixels at 600 dots per inch with the origin at the
// printable area's top-left corner; GetDeviceCaps on Handle gives the paper (PHYSICALWIDTH, ...), the
// printable area (HORZRES, VERTRES) and its offset. A printer's printable area is what its driver
// reports it can print (on a landscape page, the upright paper's area turned a quarter anticlockwise,
// as the print service turns such a page); a PDF file's is the whole paper. Only StretchDIBits draws on a
// page; the canvas's own drawing calls have no pixels to draw on there. One job at a time; user-interface
// thread only.

#include <memory>
#include <string>

#include "platform/vcl/graphics.h"
#include "platform/vcl/string_list.h"

class QPainter;
class QPrinter;
class QRect;

enum TPrinterOrientation { poPortrait, poLandscape };

class EPrinter : public Exception {
public:
    using Exception::Exception;
};

class TPrinter {
public:
    TPrinter();
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // The print service's printers by name, as they are now.
    const TStrings* Printers();
    // The printer jobs go to: an index into Printers, or -1 for the print service's default. Choosing
    // a printer or a file sets the page up for it (GetDeviceCaps answers for it at once).
    int PrinterIndex() const { return index_; }
    void SetPrinterIndex(int index);
    // A PDF file that jobs go to instead of a printer; empty for a printer.
    const std::string& FileName() const { return file_name_; }
    void SetFileName(const std::string& path);
    // Whether a job can begin: a PDF file is set, or the chosen (or a default) printer exists.
    bool Available();

    TPrinterOrientation Orientation() const;
    void SetOrientation(TPrinterOrientation orientation);
    // The paper, in millimetres (A4 at first).
    void SetPaperSize(double width_mm, double height_mm);
    int Copies() const;
    void SetCopies(int copies);
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }

    // Starts a job of one page; EPrinter when one is running or the printer refuses it.
    void BeginDoc();
    // Ends the job and hands it to the printer or the file; EPrinter when that fails.
    void EndDoc();
    // Drops the running job: nothing is printed or written.
    void Abort();
    bool Printing() const { return painter_ != nullptr; }

    TCanvas* Canvas() { return &canvas_; }
    // The page's device context, valid while the printer lives.
    HDC Handle() { return canvas_.Handle(); }
    // The printable area, device pixels.
    int PageWidth();
    int PageHeight();

    // For the print dialogs.
    QPrinter* qt_printer() { return printer_.get(); }

private:
    class page;
    void choose_target();
    // The printable area on the paper, device pixels from the paper's top-left corner.
    QRect printable_area() const;

    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<page> page_;
    std::unique_ptr<QPainter> painter_;
    TCanvas canvas_;
    TStringList printers_;
    int index_ = -1;
    std::string file_name_;
    std::string title_ = "Tarvex";
};

// The application's printer object, made at first use.
TPrinter* Printer();
// Puts another printer object in its place and returns the previous one (the caller owns it).
TPrinter* SetPrinter(TPrinter* printer);

namespace Printers {
using ::TPrinter;
}
