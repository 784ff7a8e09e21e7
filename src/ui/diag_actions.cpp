// The main window's buttons that open the diagnostics windows.
#include "app/app_context.h"
#include "ui/main_window.h"

void T_frmMain_Label::OpenPrinterInformation() {}

void T_frmMain_Label::OpenTestText() {}

// Opens the command console; afterwards the printer object is made again for the selection.
void T_frmMain_Label::btnCommandTestClick() {}
