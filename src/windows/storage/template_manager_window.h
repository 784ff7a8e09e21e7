#pragma once
// The TSPL template manager: lists what one of the printer's two memories (FLASH, DRAM) stores
// and how much space it has, runs (prints) a stored file, deletes one file, every file of the
// memory or of both memories, and opens the download window. The printer's port stays held
// while the window is open.
#include "printer/tspl.h"
#include "windows/storage/storage_window_helpers.h"

#include "windows/common/tool_window.h"
#include <functional>
#include <optional>

class AppContext;
class PrinterLink;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
struct WindowTextRules;

class TemplateManagerWindow : public ToolWindow {
  Q_OBJECT
 public:
  explicit TemplateManagerWindow(AppContext &ctx, QWidget *parent = nullptr);
  ~TemplateManagerWindow() override;

  static const WindowTextRules &textRules();

  // The chosen memory: item 0 FLASH, item 1 DRAM.
  tspl::Memory memory() const;
  QStringList names() const;

  // Lists the chosen memory and shows its space.
  void RefreshTemplet();
  // The five action buttons (download, print, delete selected, delete all of the memory,
  // delete all of both memories): the command for the button, then a refresh except after print.
  void MouseClick(QPushButton *button);

 public slots:
  // However the window closes, the held port is let go.
  void done(int result) override;

 private:
  void FormShow() override;
  void InitLanguage() override;
  QString selectedName() const;
  void ShowNames(const QStringList &names);
  // What a button writes: empty for none (the download window, a cancelled confirmation), or
  // nothing at all when the button cannot be carried out (said to the user).
  std::optional<QByteArray> CommandFor(QPushButton *button);
  template <class R>
  R run(const std::function<R(PrinterLink &)> &op);

  QString spacePattern_;
  StorageFiguresView figures_;

  QLabel *lblTempletList_, *lblTempletSavePosition_, *lblSpaceInfo_;
  QListWidget *lstImagesList_;
  QComboBox *cmbTempletSavePosition_;
  QPushButton *btnDownload_, *btnPrint_, *btnDelCurrent_, *btnDelPosiAll_, *btnDelAll_, *btnRefresh_, *btnClose_;
};

