#pragma once
// The update-file download: a chosen file is walked into its sections and listed, checked to
// consist of nothing but whole sections, and only then, once the user has confirmed it for this
// printer, switched into update mode and sent section by section. A firmware file that goes wrong
// can leave a printer unusable, so the window refuses damaged files before anything is sent and
// does not let itself be closed by accident while an update runs.
#include "link/printer_link.h"
#include "ops/userfont_update.h"
#include "printer/update_file.h"

#include <QDialog>

class AppContext;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
struct WindowTextRules;

class UpdateFileWindow : public QDialog {
  Q_OBJECT
 public:
  explicit UpdateFileWindow(AppContext &ctx, QWidget *parent = nullptr);

  static const WindowTextRules &textRules();
  void Button2Click();
  void btnDownloadClick();
  void btnCloseClick() { reject(); }

  // idle: the button offers the download; sending: it stops the running update (after asking);
  // stopped: an update failed, the port is still open, and the button's press closes it.
  enum class State { Idle, Sending, Stopped };
  State state() const { return state_; }

 public slots:
  // Close, the close box and Escape: while an update runs the user is asked first, then the
  // update stops, the port is closed and the window goes.
  void reject() override;

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void InitLanguage();
  void listSection(int index, int generation);
  void inspectionDone();
  bool fileAccepted() const;
  QString refusalText() const;
  bool confirmStop();
  void setState(State state);
  void showProgress();
  void closeNow();

  AppContext &ctx_;
  QTableWidget *lvDetails_;
  QGroupBox *gpbSelectFile_;
  QLabel *lblSelectFile_, *lblProgressInfo_, *lblSectionInfo_;
  QLineEdit *txtFileName_;
  QPushButton *Button2_, *btnDownload_, *btnClose_;
  QProgressBar *proDLFont_;

  QString downloadCaption_, cancelCaption_, progressText_;
  // The file as it was read when chosen (what is sent), and its sections.
  QByteArray file_;
  storage::UpdateFileLayout layout_;
  bool inspecting_ = false;
  int inspection_ = 0;  // a newer choice or a close ends the listing of an older one

  State state_ = State::Idle;
  CancelToken cancel_;
  ops::DownloadProgress progress_;
  bool closeRequested_ = false;
};
