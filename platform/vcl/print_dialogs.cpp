#include "platform/vcl/print_dialogs.h"

#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include "platform/vcl/text_codec.h"
#include "platform/vcl/widget_bridge.h"

namespace vcl {
namespace {

print_dialog_handler& handler() {
    static print_dialog_handler h;
    return h;
}

// The system's print dialog on the printer object, confirmed by the button labelled confirm. Its
// "print to file" choice becomes the printer's PDF file.
bool run_dialog(TPrinter& printer, const char* title, const char* confirm) {
    vcl::ensure_windows();
    QPrinter* qt = printer.qt_printer();
    QPrintDialog dialog(qt);
    dialog.setWindowTitle(qt_text(title));
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setText(qt_text(confirm));
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (dialog.exec() != QDialog::Accepted) return false;
    if (!qt->outputFileName().isEmpty()) {
        printer.SetFileName(from_qt(qt->outputFileName()));
        return true;
    }
    int index = printer.Printers()->IndexOf(from_qt(qt->printerName()));
    printer.SetPrinterIndex(index);
    return true;
}

} // namespace

print_dialog_handler set_print_dialog_handler(print_dialog_handler h) {
    print_dialog_handler old = std::move(handler());
    handler() = std::move(h);
    return old;
}

} // namespace vcl

bool TPrintDialog::Execute() {
    if (vcl::handler()) return vcl::handler()(*Printer(), false);
    return vcl::run_dialog(*Printer(), "Печать", "Печать");
}

bool TPrinterSetupDialog::Execute() {
    if (vcl::handler()) return vcl::handler()(*Printer(), true);
    // The setup prints nothing: it confirms the choice of printer with OK, as a printer setup does.
    return vcl::run_dialog(*Printer(), "Настройка принтера", "OK");
}
