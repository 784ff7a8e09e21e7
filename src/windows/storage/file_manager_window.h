#pragma once
// The file manager: what a variable-protocol printer keeps in its memory — pictures, label
// templates and the automatic-label template — listed, printed and deleted, a new file
// downloaded (pictures converted to a BMP first), and the used and free storage. The printer's
// port stays held between the window's exchanges until an action releases it, and when the
// window closes.
#include "link/printer_link.h"
#include "ops/transfer.h"
#include "windows/storage/storage_window_helpers.h"

#include "windows/common/tool_window.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class AppContext;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
struct WindowTextRules;
namespace storage {
struct PictureResult;
}

class FileManagerWindow : public ToolWindow {
  Q_OBJECT
 public:
  explicit FileManagerWindow(AppContext &ctx, QWidget *parent = nullptr);
  ~FileManagerWindow() override;

  static const WindowTextRules &textRules();

  // The storage line and the remaining capacity the download checks against (none until the
  // printer told it: then nothing can be held against it and nothing is sent).
  bool GetSpace();
  std::optional<qint64> remainingCapacity() const { return remaining_; }
  // Where a picture is converted before it is sent.
  const QString &scratchBitmapPath() const { return scratchPath_; }
  bool transferRunning() const { return transferRunning_; }

  void Button7Click();
  // The picture or template file to download, chosen or dropped.
  void UseFile(const QString &path);
  void cmbFileTypeChange();
  void cmbPPLChange();
  void btnDLFileClick();
  // The panes' buttons; `sender` is the button pressed.
  void DoActive_Bitmap(QPushButton *sender);
  void DoActive_Label(QPushButton *sender);
  void DoActive_AutoTmp(QPushButton *sender);

 public slots:
  void done(int result) override;

 private:
  // idle: "Download"; busy (preparing or sending) and failed: "Cancel", which then cancels.
  enum class DownloadState { Idle, Busy, Failed };

  void FormShow() override;
  void InitLanguage() override;
  void SetDownloadState(DownloadState state);
  // A download that stops before the transfer: the button back to idle, the port released.
  void CancelDownload();
  // Runs one download job (a picture, a template file) with the window's progress and Cancel.
  using StoredFileJob = std::function<Result<ops::StoredFileSent>(PrinterLink &, const ops::TransferHooks &)>;
  void Transfer(const QString &kind, const StoredFileJob &job);
  void HideProgress();
  void ShowDownloadFailure(const Failure &failure);
  void ShowProgress(qint64 sent, qint64 packets);
  void ShowNothingSelected(const QString &textKey);
  void ReleasePort();
  // The figures again after something was deleted.
  void RefreshFigures();
  void FetchBitmaps();
  void FetchTemplates();
  void FetchAutoform();
  // The list of the kind just downloaded.
  void FetchKind(const QString &kind);
  // Sends one delete per name in order; the names whose line went out leave the list.
  void DeleteAll(const QString &kind, QListWidget *list, QStringList *storedNames);
  void RunItemAction(const QString &action, const QString &kind, const QString &name, QListWidget *list, int row,
                     QStringList *storedNames);
  QString LangText(const char *key) const;

  DownloadState state_ = DownloadState::Idle;
  bool transferRunning_ = false;
  CancelToken transferCancel_;
  QString kind_;        // "bitmaps", "labels" or "autoform"; empty until a file is chosen
  QString chosenName_;  // the chosen file's name, without folders
  QStringList templateNames_;  // the stored names of the listed templates, in list order
  QString autoformName_;
  std::optional<qint64> remaining_;
  QString scratchPath_;
  QString downloadCaption_, cancelCaption_, switchOnCaption_, switchOffCaption_;

  QGroupBox *gpbDLFiles_;
  QLabel *lblFT_File_, *lblImageTimes_, *lblPPL_File_, *lblFN_File_;
  QComboBox *cmbFileType_, *cmbImageTimes_, *cmbPPL_;
  QLineEdit *txtFilePath_;
  QPushButton *Button7_, *btnDLFile_;
  QCheckBox *chkAckPacing_;
  QLabel *lblProgressInfo_F_, *Label1_, *Label2_, *lblSpace_File_;
  QProgressBar *ProgressBar2_;
  StorageFiguresView figures_;
  QLabel *lblImage_File_, *lblTemplate_File_, *lblAutoTmp_File_;
  QListWidget *lsbImage_, *lsbTemplate_, *lsbAutoTmp_;
  QPushButton *btnGetAllImage_, *btnPrintImage_, *btnDelCurImage_, *btnDelAllImage_;
  QPushButton *btnGetAllTmp_, *btnPrintTmp_, *btnDelCurTmp_, *btnDelAllTmp_;
  QPushButton *btnGetAutoTmp_, *btnPrintAutoTmp_, *btnDeleteAutoTmp_, *btnSwitchAutoform_;
};
