#pragma once
// The TSPL file download window, opened from the template manager for the memory chosen there:
// the user collects files on the computer and sends each one into that memory. Every file holds
// its own DOWNLOAD command after the memory's prefix (name, size and data, or program lines).
#include "link/printer_link.h"
#include "ops/tspl_memory_ops.h"
#include "printer/tspl.h"

#include "windows/common/tool_window.h"

class AppContext;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
struct WindowTextRules;

class TsplDownloadWindow : public ToolWindow {
  Q_OBJECT
 public:
  TsplDownloadWindow(AppContext &ctx, tspl::Memory memory, QWidget *parent = nullptr);
  ~TsplDownloadWindow() override;

  static const WindowTextRules &textRules();

  tspl::Memory memory() const { return memory_; }
  // The listed files, in sending order.
  QStringList files() const;
  bool isDownloading() const { return downloading_; }
  // What the chosen memory holds now (the manager's list): a file stored under one of these names
  // replaces it, and is sent only when the user agrees.
  void setListedNames(const QStringList &names) { listedNames_ = names; }

  void btnAddClick();
  // Files chosen or dropped join the end of the list.
  void AddFiles(const QStringList &paths);
  void btnDelClick();
  // Sends every listed file; while it runs the window repaints and shows its progress, and a
  // second download or a close is refused.
  void btnDownloadClick();
  // Closes the window; during a download it asks whether to stop the download instead.
  void btnCloseClick();

 public slots:
  void done(int result) override;

 private:
  void FormShow() override;
  void InitLanguage() override;
  void ShowProgress();

  const tspl::Memory memory_;
  bool downloading_ = false;
  QStringList listedNames_;
  CancelToken cancel_;
  ops::TsplDownloadProgress progress_;

  QLabel *lblImagesList_, *lblProgress_;
  QListWidget *lstTempletsList_;
  QPushButton *btnAdd_, *btnDel_, *btnDownload_, *btnClose_;
  QProgressBar *pbDownload_;
};
