// The main window's buttons that open the storage and download windows.
#include "app/app_context.h"
#include "storage/font_download_window.h"
#include "ui/main_window.h"

// The font button: the opening steps, then the user-font download for the printers of the "x1"
// list (plain containment of the name, as the list is read there) and the font download for the
// others.
void T_frmMain_Label::Button1Click() {
  ReselectIfNone();
  if (!OpenForFunction()) return;
  if (ctx_.modelLists.text("x1").contains(ctx_.current.PrinterName))
    OpenUserFontDownload();
  else
    OpenFontDownload();
}

// A button whose window this printer cannot use says so rather than doing nothing.
void T_frmMain_Label::NotAvailable() { ctx_.ShowError(ctx_.LangText("_Err_NotAvailable")); }

void T_frmMain_Label::OpenFontDownload() {
  TfrmDLF dlg(ctx_, this);
  dlg.exec();
}

void T_frmMain_Label::OpenUserFontDownload() { NotAvailable(); }

void T_frmMain_Label::OpenUpdateFileDownload() { NotAvailable(); }

void T_frmMain_Label::OpenFileManager() { NotAvailable(); }

void T_frmMain_Label::OpenTemplateManager() { NotAvailable(); }
