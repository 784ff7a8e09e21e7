#pragma once
// The user-font download: a font file for one of five character sets, sent in acknowledged
// packets while the window shows how many have gone. The whole download runs as one exchange on
// the printer's worker; the window's own button cancels it.
#include "link/printer_link.h"
#include "ops/userfont_update.h"

#include <QDialog>

class AppContext;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
struct WindowTextRules;

class UserFontWindow : public QDialog {
  Q_OBJECT
 public:
  explicit UserFontWindow(AppContext &ctx, QWidget *parent = nullptr);

  static const WindowTextRules &textRules();
  void Button2Click();
  void btnDownloadClick();
  void btnCloseClick() { reject(); }

  // idle: the button offers the download; sending: it cancels the running download; stopped: a
  // download failed, the port is still open, and the button's press closes it.
  enum class State { Idle, Sending, Stopped };
  State state() const { return state_; }

 public slots:
  // Close, the window's close box and Escape: a running download is stopped first, then the
  // port is closed and the window goes.
  void reject() override;

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void InitLanguage();
  void setState(State state);
  void showProgress();
  void closeNow();

  AppContext &ctx_;
  QLabel *lblFontID_, *lblSelectFile_, *lblProgressInfo_;
  QComboBox *cmbFontID_;
  QLineEdit *txtFileName_;
  QPushButton *Button2_, *btnDownload_, *btnClose_;
  QCheckBox *chkAckPacing_;
  QProgressBar *proDLFont_;

  QString downloadCaption_, cancelCaption_, progressText_;
  State state_ = State::Idle;
  CancelToken cancel_;
  ops::DownloadProgress progress_;
  qint64 packetCount_ = 0;
  bool closeRequested_ = false;
};
