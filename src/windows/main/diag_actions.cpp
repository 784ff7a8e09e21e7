// The main window's buttons that open the diagnostics windows.
#include "ops/app_context.h"
#include "windows/diag/command_test_window.h"
#include "windows/diag/printer_info_window.h"
#include "diag/test_text.h"
#include "windows/diag/test_text_window.h"
#include "ops/printer_functions.h"
#include "windows/main/main_window.h"

void MainWindow::OpenPrinterInformation() {
  PrinterInfoWindow dlg(ctx_, this);
  dlg.exec();
}

// Label printers get a TSPL label sized within the model's paper; the others plain text.
void MainWindow::OpenTestText() {
  if (ctx_.current.ProtocolKind == CommandSet::Tspl) {
    LabelTestTextWindow dlg(ctx_, diag::LargestPrintableWidth(ctx_.modelLists, ctx_.current.PrinterName), this);
    dlg.exec();
  } else {
    PlainTestTextWindow dlg(ctx_, this);
    dlg.exec();
  }
}

// Opens the command console; afterwards the printer object is made again for the selection.
void MainWindow::btnCommandTestClick() {
  {
    CommandConsoleWindow dlg(ctx_, this);
    dlg.exec();
  }
  const Status r = run<Status>(ops::CreatePrinterObject);
  if (!r.ok()) ctx_.ShowFailure(r.failure());
}
