#pragma once
// The font window: the fonts stored in a variable-protocol printer with their numbers, the
// download of a font file under a chosen number, a test label in a stored font, deleting one
// font or all, and the printer's used and free storage.
#include "link/printer_link.h"
#include "ops/fonts.h"
#include "ops/transfer.h"
#include "storage/font_download.h"
#include "windows/storage/storage_window_helpers.h"

#include "windows/common/tool_window.h"
#include <QStringList>
#include <memory>
#include <optional>

class AppContext;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
struct WindowTextRules;

class FontDownloadWindow : public ToolWindow {
  Q_OBJECT
 public:
  // Test text longer than this is cut while typing.
  static constexpr int kTestTextMaxLength = 255;

  explicit FontDownloadWindow(AppContext &ctx, QWidget *parent = nullptr);
  ~FontDownloadWindow() override;

  static const WindowTextRules &textRules();
  // Every language key the window uses, for the language file's checks.
  static QStringList languageKeys();

  // The printer's free storage from the last storage reading of this window (0 before any).
  std::optional<qint64> remainingCapacity() const { return remainingCapacity_; }
  // The name the chosen file is stored under.
  QString printerSideName() const { return printerSideName_; }
  bool transferRunning() const { return transferRunning_; }

  void Button2Click();
  // The font file to download, chosen or dropped.
  void UseFile(const QString &path);
  void btnDLFontClick();
  void btnTestFontClick();
  void btnDeleteCurFontClick(bool all);
  void lvFontsClick();

 private:
  void FormShow() override;
  void InitLanguage() override;
  // The list from a "fonts" reply; nothing usable leaves the rows as they are.
  void GetAllFonts(const ops::FontStorage &storage);
  // The storage line and the remaining capacity from a reading; a failure is shown as the
  // reading's rules say (nothing for an unanswered variable).
  void GetSpace(const Result<ops::StorageSpace> &space);
  void ShowFontStorage(const ops::FontStorage &storage);
  int selectedRow() const;  // -1 when none
  // The stored name of every row (number and file name, as the printer listed it).
  QStringList storedNames() const;
  std::optional<storage::FontRow> selectedFont() const;
  void StartDownload();
  // The download button's two states: "msgCC" (a press cancels) or "msgDL".
  void OfferCancel(bool offer);
  void ShowStorageFull(const Failure &failure);
  void CancelDownload();
  void UpdateProgress();
  void ShowStorageFailure(const Failure &failure);

  std::optional<qint64> remainingCapacity_;  // none until the printer has told it
  QString printerSideName_;
  QString captionDownload_, captionCancel_;
  bool cancelOffered_ = false;
  bool transferRunning_ = false;
  CancelToken transferCancel_;
  std::shared_ptr<ops::TransferCounter> counter_;

  QLabel *lblFontID_, *lblSelectFont_, *lblProgressInfo_F_, *Label1_, *Label2_, *lblSpace_Font_, *lblTestTextF_;
  QComboBox *cmbFontID_;
  QLineEdit *txtFilePath_F_;
  QPushButton *Button2_, *btnDLFont_, *btnTestFont_, *btnDeleteCurFont_, *btnDeleteAllFont_;
  QCheckBox *chkAckPacing_;
  QProgressBar *proDLFont_;
  StorageFiguresView figures_;
  QTableWidget *lvFonts_;
  QPlainTextEdit *rtTestText_;
};
