#pragma once
// The print dialog and the printer setup dialog: both choose the application's printer (Printer()),
// its paper, orientation and copies, or a PDF file, for the jobs that follow. Execute returns true
// when the user confirms: with "Печать" in the print dialog, with "OK" in the printer setup, which
// prints nothing itself.

#include <functional>

#include "platform/vcl/component.h"
#include "platform/vcl/printers.h"

class TPrintDialog : public TComponent {
public:
    explicit TPrintDialog(TComponent* AOwner) : TComponent(AOwner) {}
    virtual bool Execute();
};

class TPrinterSetupDialog : public TComponent {
public:
    explicit TPrinterSetupDialog(TComponent* AOwner) : TComponent(AOwner) {}
    virtual bool Execute();
};

namespace vcl {

// Replaces both dialogs' windows, for tests: the handler sets up the printer and answers; setup is
// true for the printer setup dialog. An empty handler restores the windows; the previous handler is
// returned.
using print_dialog_handler = std::function<bool(TPrinter& printer, bool setup)>;
print_dialog_handler set_print_dialog_handler(print_dialog_handler h);

} // namespace vcl
