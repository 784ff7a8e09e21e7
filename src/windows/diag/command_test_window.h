#pragma once
// The command console: raw bytes typed as text or hexadecimal on five pages, sent once or
// cyclically through the ESC printer object, and a transcript of every send and reply with its
// time, which can be saved, copied and replayed.
#include "base/outcome.h"
#include "diag/console_codec.h"
#include "diag/console_transcript.h"

#include <QByteArray>
#include "windows/common/tool_window.h"
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class AppContext;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class PrinterLink;
class QTabWidget;
class QTimer;
struct WindowTextRules;

class CommandConsoleWindow : public ToolWindow {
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
  const diag::Transcript &transcript() const { return transcript_; }
  // The bounds of the interval and the receive length.
  static constexpr int kLongestIntervalMs = 3600 * 1000;
  // The file chooser of Save: a dialog by default; tests answer it themselves.
  using SaveFileChooser = std::function<QString(QWidget *parent, const QString &filter)>;
  void setSaveFileChooser(SaveFileChooser chooser) { chooseSaveFile_ = std::move(chooser); }

  void btnSendClick();
  void btnReadDataClick();
  void btnLoadFileClick();
  void btnClearCurTabClick();
  void btnClearAllTabClick();
  void timSendTimer();
  // The transcript to a file the user names: JSON lines for a ".jsonl" name, else the text form.
  void btnSaveTranscriptClick();
  // The selected part of the transcript, or all of it, to the clipboard.
  void btnCopyEntriesClick();
  // Sends the sends of a saved transcript (JSON lines) again, one by one, as single sends.
  void btnReplayClick();
  // Named snippets, kept in the program's settings: the current page's text kept under the name
  // in the box (replacing one of that name), put into the current page, or removed.
  void btnKeepSnippetClick();
  void btnUseSnippetClick();
  void btnDeleteSnippetClick();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 public slots:
  void done(int result) override;

 private:
  void FormShow() override;
  void InitLanguage() override;
  void CommandChange(bool hexChecked);
  QPlainTextEdit *currentPage() const;
  bool hexMode() const;
  bool OpenPortOnDemand();
  // Runs one exchange on the worker and adds what went over the line to the transcript: bytes
  // that came unasked as a late entry, `sent` when the exchange writes, and the reply when it
  // reads (a late entry with `late`: a look at the line for what came after the last read).
  Result<QByteArray> Recorded(const std::function<Result<QByteArray>(PrinterLink &)> &exchange,
                              const std::optional<QByteArray> &sent, bool reads, bool late = false);
  // One send (and, with a read length of 0 or more, one read) on the worker.
  Result<QByteArray> Send(const QByteArray &bytes, int readLength);
  // A single send of `bytes`, read as the check box says; false when it did not go out.
  bool SendOnce(const QByteArray &bytes);
  static QString DialogSaveFile(QWidget *parent, const QString &filter);
  void ShowNewEntries();
  void ShowSnippets(const QString &selected);
  void ShowWholeTranscript();
  void ClearTranscript();
  QString CountText() const;
  // Ctrl+Up / Ctrl+Down on a page: the commands sent from it, older and newer.
  void StepHistory(int page, int step);
  void ClosePort();
  void StopCycling();

  bool portOpen_ = false;
  bool cycling_ = false;
  bool inTimer_ = false;
  bool lastSendRead_ = false;  // the port is open after a send that read: late bytes may follow
  QByteArray sendBytes_;
  int receiveLength_ = 0;
  int cycleCount_ = 0;
  QString idleCaption_, cyclingCaption_, countFormat_;
  SaveFileChooser chooseSaveFile_ = DialogSaveFile;
  std::shared_ptr<diag::TranscriptTap> tap_ = std::make_shared<diag::TranscriptTap>();
  diag::Transcript transcript_;
  qsizetype shownEntries_ = 0;
  QStringList history_[kPages];
  int historyAt_[kPages] = {};  // position in history_ while stepping; its size when not

  QLineEdit *txtLoadFileName_;
  QPushButton *btnLoadFile_;
  QTabWidget *tabCommandPages_;
  QPlainTextEdit *pages_[kPages];
  QGroupBox *gpbDataType_;
  QRadioButton *rdoChar_, *rdoHex_;
  QCheckBox *chkRecycle_, *chkSendAndRead_;
  QLabel *lblRecycleTimes_, *lblRecycleTerTime_, *Label4_, *lblReadDataLen_, *lblSendTip_, *lblReadData_;
  QSpinBox *txtSleepTime_, *txtReadLen_;
  QPushButton *btnSend_, *btnClearCurTab_, *btnClearAllTab_, *btnClose_, *btnReadData_;
  QCheckBox *chkShowPieces_;
  QPushButton *btnCopyEntries_, *btnSaveTranscript_, *btnReplay_;
  QLabel *lblSnippets_;
  QComboBox *cboSnippets_;
  QPushButton *btnUseSnippet_, *btnKeepSnippet_, *btnDeleteSnippet_;
  QPlainTextEdit *txtReadData_;
  QTimer *timHintTip_, *timSend_;
  QMenu *PopMenu_;
  QAction *N1_, *N2_;
};
