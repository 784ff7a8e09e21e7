// The main window's buttons that open the storage and download windows.
#include "ops/app_context.h"
#include "windows/storage/update_file_window.h"
#include "windows/storage/user_font_window.h"
#include "ops/printer_functions.h"
#include "windows/storage/template_manager_window.h"
#include "windows/storage/file_manager_window.h"
#include "windows/storage/font_download_window.h"
#include "windows/main/main_window.h"

// The font button: the opening steps, then the user-font download for the printers of the "x1"
// list (plain containment of the name, as the list is read there) and the font download for the
// others.
void MainWindow::Button1Click() {
  ReselectIfNone();
  if (!OpenForFunction()) return;
  if (ctx_.modelLists.text("x1").contains(ctx_.current.PrinterName))
    OpenUserFontDownload();
  else
    OpenFontDownload();
}


void MainWindow::OpenFontDownload() {
  FontDownloadWindow dlg(ctx_, this);
  dlg.exec();
}

void MainWindow::OpenUserFontDownload() {
  UserFontWindow dlg(ctx_, this);
  dlg.exec();
}

void MainWindow::OpenUpdateFileDownload() {
  UpdateFileWindow dlg(ctx_, this);
  dlg.exec();
}

void MainWindow::OpenFileManager() {
  FileManagerWindow dlg(ctx_, this);
  dlg.exec();
}

// The template manager works on the memories of TSPL printers. The opening steps come first, so
// a printer with two command sets is asked which one it speaks now.
void MainWindow::OpenTemplateManager() {
  ReselectIfNone();
  const ops::OpeningOutcome opening = run<ops::OpeningOutcome>(ops::OpenForTsplWindow);
  if (opening.commandSet) SetCommandSet(*opening.commandSet);
  if (!opening.status.ok()) {
    ctx_.ShowFailure(opening.status.failure());
    return;
  }
  TemplateManagerWindow manager(ctx_, this);
  manager.exec();
}
