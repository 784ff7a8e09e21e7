#pragma once
// The command console: raw bytes typed as text or hexadecimal on five pages, sent once or
// cyclically through the ESC printer object, and the printer's answers shown in hexadecimal.
#include "base/outcome.h"
#include "diag/console_codec.h"

#include <QByteArray>
#include <QDialog>
#include <optional>

class AppContext;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
struct WindowTextRules;

class CommandConsoleWindow : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kPages = 5;
  static constexpr int kHintTipMs = 3000;

  explicit CommandConsoleWindow(AppContext &ctx, QWidget *parent = nullptr);
  ~CommandConsoleWindow() override;

  static const WindowTextRules &textRules();

  bool isPortOpen() const { return portOpen_; }
  bool isCycling() const { return cycling_; }
  int cycleCount() const { return cycleCount_; }

  void btnSendClick();
  void btnReadDataClick();
  void btnLoadFileClick();
  void btnClearCurTabClick();
  void btnClearAllTabClick();
  void timSendTimer();

 protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 public slots:
  void done(int result) override;

 private:
  void FormShow();
  void InitLanguage();
  void CommandChange(bool hexChecked);
  QPlainTextEdit *currentPage() const;
  bool hexMode() const;
  bool OpenPortOnDemand();
  std::optional<int> NumberFrom(QLineEdit *box);
  // The receive length of txtReadLen, 0 to ops::kMaxConsoleRead; nothing (said in a message) otherwise.
  std::optional<int> ReadLength();
  void AppendReceived(const QByteArray &bytes);
  // One send (and, with a read length of 0 or more, one read) on the worker.
  Result<QByteArray> Send(const QByteArray &bytes, int readLength);
  void ClosePort();
  void StopCycling();

  AppContext &ctx_;
  bool shownOnce_ = false;
  bool portOpen_ = false;
  bool cycling_ = false;
  bool inTimer_ = false;
  QByteArray sendBytes_;
  int receiveLength_ = 0;
  int cycleCount_ = 0;
  QString idleCaption_, cyclingCaption_, countSuffix_;
  diag::HexRowWriter rows_;

  QLineEdit *txtLoadFileName_;
  QPushButton *btnLoadFile_;
  QTabWidget *tabCommandPages_;
  QPlainTextEdit *pages_[kPages];
  QGroupBox *gpbDataType_;
  QRadioButton *rdoChar_, *rdoHex_;
  QCheckBox *chkRecycle_, *chkSendAndRead_;
  QLabel *lblRecycleTimes_, *lblRecycleTerTime_, *Label4_, *lblReadDataLen_, *lblSendTip_, *lblReadData_;
  QLineEdit *txtSleepTime_, *txtReadLen_;
  QPushButton *btnSend_, *btnClearCurTab_, *btnClearAllTab_, *btnClose_, *btnReadData_;
  QPlainTextEdit *txtReadData_;
  QTimer *timHintTip_, *timSend_;
  QMenu *PopMenu_;
  QAction *N1_, *N2_;
};
