/*
 * Lets the user type commands on several pages, in hexadecimal or as text, send them to a printer
 * once or in a cycle, and read what comes back. The click handlers open the port on demand and
 * turn the page into bytes; each send and read then passes through one recording step that adds it
 * to a transcript, which is shown, copied, saved and replayed. The handlers share the flags for an
 * open port, a running cycle and a last send that also read. The console object has to be made
 * when the window is shown, before the first open, and closing the window ends the cycle and
 * closes the port.
 */
#include "windows/diag/command_test_window.h"

#include "windows/common/widget_helpers.h"

#include "base/file_save.h"
#include "base/console_snippets.h"
#include "ops/app_context.h"
#include "ops/console.h"
#include "base/services.h"
#include "ops/input_files.h"
#include "windows/common/exchange_runner.h"
#include "windows/common/window_texts.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace {
// The editors keep single LFs; text from files arrives with CR LF.
QString editorText(QString text) {
  // "A\r\nB" becomes "A\nB"; a CR without an LF after it stays.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return text;
}
}  // namespace

const WindowTextRules &CommandConsoleWindow::textRules() {
  // Built on the first call and shared from then on. An empty key makes the text walk skip the
  // control, so Label4 keeps the "ms" the constructor gives it.
  static const WindowTextRules rules{"FormCommandTest",
                                     {{"btnLoadFile", "FormCommandTest_btnLoadFilee"},
                                      {"btnSend", "FormCommandTest_btnSend1"},
                                      {"btnClose", "_Close"},
                                      // set by the window: unit and the count with its suffix
                                      {"Label4", ""},
                                      {"lblRecycleTimes", ""},
                                      // the page control's own scroll arrows
                                      {"ScrollLeftButton", ""},
                                      {"ScrollRightButton", ""}},
                                     {}};
  return rules;
}

CommandConsoleWindow::CommandConsoleWindow(AppContext &ctx, QWidget *parent) : ToolWindow(ctx, parent) {
  setObjectName("FormCommandTest");
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  txtLoadFileName_ = named<QLineEdit>(this, "txtLoadFileName");
  txtLoadFileName_->setReadOnly(true);
  btnLoadFile_ = named<QPushButton>(this, "btnLoadFile");
  btnLoadFile_->setText(QStringLiteral("载入文件"));

  PopMenu_ = named<QMenu>(this, "PopMenu");
  N1_ = PopMenu_->addAction(QStringLiteral("复制"));
  N1_->setObjectName("N1");
  N2_ = PopMenu_->addAction(QStringLiteral("粘贴"));
  N2_->setObjectName("N2");

  tabCommandPages_ = named<QTabWidget>(this, "tabCommandPages");
  for (int i = 0; i < kPages; ++i) {
    // Object names count from 1 and pages_ from 0: index 0 is page P1 with editor RE1.
    auto *page = named<QWidget>(tabCommandPages_, QStringLiteral("P%1").arg(i + 1));
    auto *editor = named<QPlainTextEdit>(page, QStringLiteral("RE%1").arg(i + 1));
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter serves the command pages alone: it steps through their history and holds back
    // keys that are not hexadecimal. The reply box has no filter.
    editor->installEventFilter(this);
    connect(editor, &QWidget::customContextMenuRequested, this,
            [this, editor](const QPoint &at) { PopMenu_->popup(editor->mapToGlobal(at)); });
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(editor);
    tabCommandPages_->addTab(page, QString::number(i + 1));
    pages_[i] = editor;
  }

  gpbDataType_ = named<QGroupBox>(this, "gpbDataType");
  gpbDataType_->setTitle(QStringLiteral("数据类别"));
  rdoChar_ = named<QRadioButton>(gpbDataType_, "rdoChar");
  rdoChar_->setText(QStringLiteral("文本"));
  rdoHex_ = named<QRadioButton>(gpbDataType_, "rdoHex");
  rdoHex_->setText(QStringLiteral("十六进制"));
  // Checked before toggled is connected further down, so no page conversion runs during
  // construction.
  rdoHex_->setChecked(true);
  auto *typeGroup = new QButtonGroup(gpbDataType_);
  typeGroup->addButton(rdoChar_);
  typeGroup->addButton(rdoHex_);
  auto *typeRow = new QHBoxLayout(gpbDataType_);
  typeRow->addWidget(rdoChar_);
  typeRow->addWidget(rdoHex_);

  chkRecycle_ = named<QCheckBox>(this, "chkRecycle");
  chkRecycle_->setText(QStringLiteral("循环发送"));
  lblRecycleTimes_ = named<QLabel>(this, "lblRecycleTimes");
  lblRecycleTimes_->setText(QStringLiteral("0次"));
  lblRecycleTerTime_ = named<QLabel>(this, "lblRecycleTerTime");
  lblRecycleTerTime_->setText(QStringLiteral("循环间隔："));
  txtSleepTime_ = named<QSpinBox>(this, "txtSleepTime");
  // The lowest value is 1 because a QTimer with interval 0 fires whenever the event loop is idle,
  // which would send without a pause.
  txtSleepTime_->setRange(1, kLongestIntervalMs);
  txtSleepTime_->setValue(1000);
  Label4_ = named<QLabel>(this, "Label4");
  Label4_->setText("ms");
  chkSendAndRead_ = named<QCheckBox>(this, "chkSendAndRead");
  chkSendAndRead_->setText(QStringLiteral("发送并接收数据"));
  lblReadDataLen_ = named<QLabel>(this, "lblReadDataLen");
  lblReadDataLen_->setText(QStringLiteral("接收数据长度："));
  txtReadLen_ = named<QSpinBox>(this, "txtReadLen");
  // A length of 0 still counts as a send with a read; "no read" is passed to Send as -1, a value
  // this box cannot give.
  txtReadLen_->setRange(0, ops::kMaxConsoleRead);
  txtReadLen_->setValue(256);
  lblSendTip_ = named<QLabel>(this, "lblSendTip");
  lblSendTip_->setText(QStringLiteral("发送成功！"));
  lblSendTip_->setVisible(false);
  // Showing and hiding the tip leaves its room, so the buttons below never move under the mouse.
  QSizePolicy tipPolicy = lblSendTip_->sizePolicy();
  tipPolicy.setRetainSizeWhenHidden(true);
  lblSendTip_->setSizePolicy(tipPolicy);
  btnSend_ = named<QPushButton>(this, "btnSend");
  btnSend_->setText(QStringLiteral("发送"));
  btnClearCurTab_ = named<QPushButton>(this, "btnClearCurTab");
  btnClearCurTab_->setText(QStringLiteral("清空当前页"));
  btnClearAllTab_ = named<QPushButton>(this, "btnClearAllTab");
  btnClearAllTab_->setText(QStringLiteral("清空所有"));
  btnClose_ = named<QPushButton>(this, "btnClose");
  btnClose_->setText(QStringLiteral("关闭"));
  lblReadData_ = named<QLabel>(this, "lblReadData");
  lblReadData_->setText(QStringLiteral("数据接收区："));
  txtReadData_ = named<QPlainTextEdit>(this, "txtReadData");
  txtReadData_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtReadData_->setUndoRedoEnabled(false);  // an undo history of every reply would only grow
  txtReadData_->setReadOnly(true);
  txtReadData_->setLineWrapMode(QPlainTextEdit::NoWrap);  // rows of 16 bytes stay rows
  btnReadData_ = named<QPushButton>(this, "btnReadData");
  btnReadData_->setText(QStringLiteral("读取"));
  chkShowPieces_ = named<QCheckBox>(this, "chkShowPieces");
  btnCopyEntries_ = named<QPushButton>(this, "btnCopyEntries");
  btnSaveTranscript_ = named<QPushButton>(this, "btnSaveTranscript");
  btnReplay_ = named<QPushButton>(this, "btnReplay");
  lblSnippets_ = named<QLabel>(this, "lblSnippets");
  cboSnippets_ = named<QComboBox>(this, "cboSnippets");
  cboSnippets_->setEditable(true);
  cboSnippets_->setInsertPolicy(QComboBox::NoInsert);  // a name is kept by Keep, not by Enter
  cboSnippets_->setMinimumContentsLength(12);
  btnUseSnippet_ = named<QPushButton>(this, "btnUseSnippet");
  btnKeepSnippet_ = named<QPushButton>(this, "btnKeepSnippet");
  btnDeleteSnippet_ = named<QPushButton>(this, "btnDeleteSnippet");
  for (QPlainTextEdit *page : pages_) page->setToolTip(QStringLiteral("Ctrl+↑ / Ctrl+↓"));

  timHintTip_ = new QTimer(this);
  timHintTip_->setObjectName("timHintTip");
  timHintTip_->setInterval(kHintTipMs);
  timSend_ = new QTimer(this);
  timSend_->setObjectName("timSend");

  auto *fileRow = new QHBoxLayout;
  fileRow->addWidget(txtLoadFileName_, 1);
  fileRow->addWidget(btnLoadFile_);
  fileRow->addSpacing(12);
  fileRow->addWidget(lblSnippets_);
  fileRow->addWidget(cboSnippets_);
  fileRow->addWidget(btnUseSnippet_);
  fileRow->addWidget(btnKeepSnippet_);
  fileRow->addWidget(btnDeleteSnippet_);
  auto *sleepRow = new QHBoxLayout;
  sleepRow->addWidget(lblRecycleTerTime_);
  sleepRow->addWidget(txtSleepTime_);
  sleepRow->addWidget(Label4_);
  auto *lenRow = new QHBoxLayout;
  lenRow->addWidget(lblReadDataLen_);
  lenRow->addWidget(txtReadLen_);
  auto *side = new QVBoxLayout;
  side->addWidget(gpbDataType_);
  side->addWidget(chkRecycle_);
  side->addWidget(lblRecycleTimes_);
  side->addLayout(sleepRow);
  side->addWidget(chkSendAndRead_);
  side->addLayout(lenRow);
  side->addWidget(lblSendTip_);
  side->addStretch();
  side->addWidget(btnSend_);
  side->addWidget(btnClearCurTab_);
  side->addWidget(btnClearAllTab_);
  side->addWidget(btnClose_);
  auto *top = new QHBoxLayout;
  top->addWidget(tabCommandPages_, 1);
  top->addLayout(side);
  auto *readRow = new QHBoxLayout;
  readRow->addWidget(lblReadData_);
  readRow->addStretch();
  readRow->addWidget(chkShowPieces_);
  readRow->addWidget(btnCopyEntries_);
  readRow->addWidget(btnSaveTranscript_);
  readRow->addWidget(btnReplay_);
  readRow->addWidget(btnReadData_);
  auto *main = new QVBoxLayout;
  main->addLayout(fileRow);
  main->addLayout(top, 3);
  main->addLayout(readRow);
  main->addWidget(txtReadData_, 2);
  // Comes after the snippet list has been made, since SetWindowLayout bounds the drop-down lists
  // it finds at the time of the call.
  SetWindowLayout(this, main, {819, 517});

  connect(btnLoadFile_, &QPushButton::clicked, this, &CommandConsoleWindow::btnLoadFileClick);
  connect(btnSend_, &QPushButton::clicked, this, &CommandConsoleWindow::btnSendClick);
  connect(btnReadData_, &QPushButton::clicked, this, &CommandConsoleWindow::btnReadDataClick);
  connect(btnClearCurTab_, &QPushButton::clicked, this, &CommandConsoleWindow::btnClearCurTabClick);
  connect(btnClearAllTab_, &QPushButton::clicked, this, &CommandConsoleWindow::btnClearAllTabClick);
  // reject ends in done(), where the cycle is stopped and the port closed, so the button needs no
  // clean-up of its own.
  connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnSaveTranscript_, &QPushButton::clicked, this, &CommandConsoleWindow::btnSaveTranscriptClick);
  connect(btnCopyEntries_, &QPushButton::clicked, this, &CommandConsoleWindow::btnCopyEntriesClick);
  connect(btnReplay_, &QPushButton::clicked, this, &CommandConsoleWindow::btnReplayClick);
  connect(btnKeepSnippet_, &QPushButton::clicked, this, &CommandConsoleWindow::btnKeepSnippetClick);
  connect(btnUseSnippet_, &QPushButton::clicked, this, &CommandConsoleWindow::btnUseSnippetClick);
  connect(btnDeleteSnippet_, &QPushButton::clicked, this, &CommandConsoleWindow::btnDeleteSnippetClick);
  // Entries already in the box were written in the old format, so a change of this option has to
  // write all of them again.
  connect(chkShowPieces_, &QCheckBox::toggled, this, &CommandConsoleWindow::ShowWholeTranscript);
  // The two radio buttons exclude each other, so this one signal reports both directions;
  // connecting rdoChar_ as well would convert the page twice.
  connect(rdoHex_, &QRadioButton::toggled, this, &CommandConsoleWindow::CommandChange);
  connect(timSend_, &QTimer::timeout, this, &CommandConsoleWindow::timSendTimer);
  // The timer repeats by nature; stopping it here makes it fire once for each start. A send while
  // the tip is showing restarts the full interval.
  connect(timHintTip_, &QTimer::timeout, this, [this] {
    lblSendTip_->setVisible(false);
    timHintTip_->stop();
  });
  // Copy and paste act on the control that has the focus, as the keystrokes would.
  connect(N1_, &QAction::triggered, this, [] {
    QWidget *w = QApplication::focusWidget();
    if (auto *e = qobject_cast<QPlainTextEdit *>(w)) e->copy();
    else if (auto *l = qobject_cast<QLineEdit *>(w)) l->copy();
  });
  connect(N2_, &QAction::triggered, this, [] {
    QWidget *w = QApplication::focusWidget();
    if (auto *e = qobject_cast<QPlainTextEdit *>(w)) e->paste();
    else if (auto *l = qobject_cast<QLineEdit *>(w)) l->paste();
  });
}

CommandConsoleWindow::~CommandConsoleWindow() = default;

// Makes the console object but does not open the port: portOpen_ stays false until
// OpenPortOnDemand succeeds. A failure here is shown and the window stays open.
void CommandConsoleWindow::FormShow() {
  // Rows of hexadecimal line up only in a fixed-width face.
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // pointSize() is -1 for a font whose size was set in pixels; the fixed face then keeps its own
  // size.
  if (txtReadData_->font().pointSize() > 0) fixed.setPointSize(txtReadData_->font().pointSize());
  txtReadData_->setFont(fixed);
  ShowSnippets(QString());
  portOpen_ = false;
  // The console's line reports every piece of bytes to the tap: the transcript's times, and the
  // bytes that came when no read was waiting. Only the object made now gets it.
  DeviceFactory *devices = ctx_.services.devices;
  if (devices) devices->setCommandLimits({std::nullopt, tap_});
  const Status r = RunExchange<Status>(this, ctx_, ops::ConsoleCreateObject);
  // The limits are put back before the result is looked at, so a failed creation does not leave
  // the tap set for the next device either.
  if (devices) devices->setCommandLimits({});
  if (!r.ok()) ctx_.ShowFailure(r.failure());
}

// The three texts are stored because the send button and the counter change while the window is in
// use and take them from here without another look-up.
void CommandConsoleWindow::InitLanguage() {
  ApplyWindowTexts(this, textRules(), ctx_.language);
  idleCaption_ = ctx_.LangText("FormCommandTest_btnSend1");
  cyclingCaption_ = ctx_.LangText("FormCommandTest_btnSend2");
  countFormat_ = ctx_.LangText("FormCommandTest_lblRecycleCount");
  // ApplyWindowTexts has just given the button its idle text, which would be wrong while a cycle
  // is running.
  btnSend_->setText(cycling_ ? cyclingCaption_ : idleCaption_);
  lblRecycleTimes_->setText(CountText());
  N1_->setText(ctx_.LangText("FormCommandTest_PopMenu_Copy"));
  N2_->setText(ctx_.LangText("FormCommandTest_PopMenu_Paste"));
}

QPlainTextEdit *CommandConsoleWindow::currentPage() const {
  // currentIndex() is -1 when no tab is current; the clamp turns that into page 0, so the array is
  // not read outside its bounds.
  return pages_[std::clamp(tabCommandPages_->currentIndex(), 0, kPages - 1)];
}

bool CommandConsoleWindow::hexMode() const { return rdoHex_->isChecked(); }

// Works on a copy, because replace() changes the string in place and the stored format must keep
// its %1. With the format "%1 times" and a count of 3 the result is "3 times".
QString CommandConsoleWindow::CountText() const { return QString(countFormat_).replace("%1", QString::number(cycleCount_)); }

bool CommandConsoleWindow::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress && qobject_cast<QPlainTextEdit *>(watched)) {
    const auto *key = static_cast<QKeyEvent *>(event);
    // A watched box that is not in pages_ gives page == kPages and fails the test below, so it
    // cannot index the history arrays.
    const int page = static_cast<int>(std::find(pages_, pages_ + kPages, watched) - pages_);
    if (page < kPages && key->modifiers() == Qt::ControlModifier &&
        (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
      // Returning true afterwards keeps the editor from also acting on the key. The modifiers must
      // be exactly Ctrl, so Ctrl+Shift+Up still reaches the editor.
      StepHistory(page, key->key() == Qt::Key_Up ? -1 : 1);
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress && qobject_cast<QPlainTextEdit *>(watched) && hexMode()) {
    // Only typed characters are filtered; navigation keys and shortcuts (copy, paste) pass.
    const auto *key = static_cast<QKeyEvent *>(event);
    // A paste is therefore not checked here; what it brings in is judged when the page is sent,
    // where CreateSendByteArray can refuse it.
    const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!shortcut && !key->text().isEmpty() && !diag::IsConsoleKeyAllowed(key->text().at(0), true)) return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Converts only the current page; the other pages keep what was typed on them.
void CommandConsoleWindow::CommandChange(bool hexChecked) {
  // Runs after the radio button has changed, so the page still holds text in the form opposite to
  // hexChecked.
  QPlainTextEdit *page = currentPage();
  const QString text = page->toPlainText();
  if (text.isEmpty()) return;
  if (hexChecked) {
    page->setPlainText(diag::TextToHexPage(text));
    return;
  }
  const diag::HexPageText back = diag::HexPageToText(text);
  // The page is replaced after the whole of it has been read as hexadecimal; one bad piece leaves
  // it as typed, and the message names that piece.
  if (!back.ok) {
    ctx_.messages().plain(ctx_.LangText("FormCommandTest_MSGNotHex").arg(back.badPiece));
    return;
  }
  page->setPlainText(editorText(back.text));
}

// Shows its own failure, so a caller just returns on false. While portOpen_ is true no exchange is
// run, so whatever closes the port must also clear that flag.
bool CommandConsoleWindow::OpenPortOnDemand() {
  if (portOpen_) return true;
  const Status r = RunExchange<Status>(this, ctx_, ops::ConsoleOpen);
  if (!r.ok()) {
    ctx_.ShowFailure(r.failure());
    return false;
  }
  portOpen_ = true;
  return true;
}

// historyAt_ runs from 0 to the number of commands sent, and that last value stands for the empty
// page. With three commands and the position at 3, Ctrl+Up shows sent[2], then sent[1]; Ctrl+Down
// from 2 goes back to 3 and empties the page.
void CommandConsoleWindow::StepHistory(int page, int step) {
  const QStringList &sent = history_[page];
  const int at = std::clamp(historyAt_[page] + step, 0, static_cast<int>(sent.size()));
  // At either end nothing is written, so Ctrl+Down on a new command does not wipe what has been
  // typed so far.
  if (at == historyAt_[page]) return;
  historyAt_[page] = at;
  // Past the newest command the page is empty again, ready for a new one.
  pages_[page]->setPlainText(at < sent.size() ? sent[at] : QString());
  pages_[page]->moveCursor(QTextCursor::End);
}

// Sends, reads and the fetch of late bytes pass through here; opening and closing the port do not.
// The exchange is added to the transcript whether it succeeds or fails, and a failure is handed
// back to the caller without being shown.
Result<QByteArray> CommandConsoleWindow::Recorded(const std::function<Result<QByteArray>(PrinterLink &)> &exchange,
                                                  const std::optional<QByteArray> &sent, bool reads, bool late) {
  diag::Exchange x;
  x.pieces = tap_->take();  // anything seen between exchanges (none as a rule) goes with this one
  x.startMs = tap_->now();
  const Result<QByteArray> r = RunExchange<Result<QByteArray>>(this, ctx_, exchange);
  x.pieces += tap_->take();
  x.endMs = tap_->now();
  if (r.ok()) {
    x.sent = sent;
    // A read that got nothing still sets reply, to an empty array; an exchange that did not read
    // leaves it unset.
    if (reads) x.reply = r.value();
  } else {
    x.allLate = true;  // nothing went out as asked; what came is no answer to it
  }
  if (late) x.allLate = true;
  diag::AddExchange(transcript_, x);
  ShowNewEntries();
  return r;
}

void CommandConsoleWindow::ShowNewEntries() {
  const QList<diag::TranscriptEntry> &entries = transcript_.entries();
  // shownEntries_ counts the entries already in the box. With 5 shown and 7 in the transcript,
  // entries[5] and entries[6] are formatted and the count becomes 7.
  if (shownEntries_ >= entries.size()) return;
  const diag::TranscriptFormat format{QString(), chkShowPieces_->isChecked()};
  QString added;
  for (qsizetype i = shownEntries_; i < entries.size(); ++i) added += diag::FormatEntry(entries[i], format);
  shownEntries_ = entries.size();
  // Inserted at the end without touching what is already there: cost grows with the entry only.
  QTextCursor cursor(txtReadData_->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(added);
  QScrollBar *bar = txtReadData_->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void CommandConsoleWindow::ShowWholeTranscript() {
  txtReadData_->clear();
  // Without this reset ShowNewEntries would take the old entries as shown and leave the box empty.
  shownEntries_ = 0;
  ShowNewEntries();
}

void CommandConsoleWindow::ClearTranscript() {
  // Drops the pieces gathered so far; otherwise the next Recorded call would take them up and show
  // them in the cleared transcript.
  tap_->take();
  transcript_.clear();
  ShowWholeTranscript();
}

// A readLength of 0 or more asks for a read after the send, and -1 asks for none.
Result<QByteArray> CommandConsoleWindow::Send(const QByteArray &bytes, int readLength) {
  const Result<QByteArray> r = Recorded(
      [bytes, readLength](PrinterLink &link) { return ops::ConsoleSend(link, bytes, readLength); }, bytes,
      readLength >= 0);
  // Tells btnReadDataClick whether a late reply to this send may still turn up. A failed send, or
  // one without a read, clears it.
  lastSendRead_ = r.ok() && readLength >= 0;
  return r;
}

// Runs the close exchange even if portOpen_ is false and does not show a failure. Either way the
// flag ends up false, so the next send opens the port afresh.
void CommandConsoleWindow::ClosePort() {
  RunExchange<Status>(this, ctx_, ops::ConsoleClose);
  portOpen_ = false;
}

// Leaves the port as it is: the send button and done() close it next, while a read goes on using
// it. The count is kept too, so a later cycle continues from it.
void CommandConsoleWindow::StopCycling() {
  cycling_ = false;
  btnSend_->setText(idleCaption_);
  timSend_->stop();
}

void CommandConsoleWindow::btnSendClick() {
  // During a cycle the same button means stop, so nothing from the page is read or sent.
  if (cycling_) {
    StopCycling();
    ClosePort();
    return;
  }
  if (!OpenPortOnDemand()) return;
  // Taken once at the start: a cycle keeps this length even if the box is changed meanwhile,
  // whereas the option to read is looked at again on each tick.
  receiveLength_ = txtReadLen_->value();

  // Page and text are noted before the exchange, so the command is filed under the page it came
  // from even if another tab is chosen during the wait.
  const int page = std::clamp(tabCommandPages_->currentIndex(), 0, kPages - 1);
  const QString pageText = currentPage()->toPlainText();
  QByteArray bytes;
  if (hexMode()) {
    const diag::HexSendBytes hex = diag::CreateSendByteArray(pageText);
    if (!hex.ok) {
      // Half a command is worse than none: nothing is sent.
      ctx_.ShowError(hex.errorText());
      return;
    }
    bytes = hex.bytes;
  } else {
    bytes = diag::TextPageBytes(pageText);
  }

  if (chkRecycle_->isChecked()) {
    sendBytes_ = bytes;
    cycling_ = true;
    btnSend_->setText(cyclingCaption_);
    // The timer makes the first send after one full interval, not at once: with 1000 ms it goes
    // out about a second after the click. The return below also keeps cycled commands out of the
    // page's history.
    timSend_->setInterval(txtSleepTime_->value());
    timSend_->start();
    return;
  }

  sendBytes_ = bytes;
  if (!SendOnce(sendBytes_)) return;
  // The page's history: the command as it was written, once for a run of the same command.
  QStringList &sent = history_[page];
  // Sending A, A, B, A leaves A, B, A. An empty page can be sent but is not remembered.
  if (!pageText.isEmpty() && (sent.isEmpty() || sent.last() != pageText)) sent.append(pageText);
  // One past the newest command, so the next Ctrl+Up brings back the command just sent.
  historyAt_[page] = static_cast<int>(sent.size());
}

// Shared by the send button and the replay. The result says whether the bytes went out, not
// whether an answer came: an empty reply is reported, yet true is returned, so a replay goes on.
bool CommandConsoleWindow::SendOnce(const QByteArray &bytes) {
  const bool andRead = chkSendAndRead_->isChecked();
  const Result<QByteArray> sent = Send(bytes, andRead ? receiveLength_ : -1);
  if (!sent.ok()) {
    // A send that did not go out is said, never shown as sent.
    ctx_.ShowFailure(sent.failure());
    return false;
  }
  lblSendTip_->setVisible(true);
  timHintTip_->start();
  if (andRead && sent.value().isEmpty()) ctx_.ShowError(ctx_.LangText("_Err_ReadData"));
  return true;
}

void CommandConsoleWindow::timSendTimer() {
  // The wait before a read lets timer events through; a tick during it is skipped, not nested.
  if (inTimer_ || !cycling_) return;
  inTimer_ = true;
  // The bytes and the length were fixed when the cycle began, so editing the page does not change
  // what is sent. After a failure the timer keeps running and the next tick tries again.
  const Result<QByteArray> sent = Send(sendBytes_, chkSendAndRead_->isChecked() ? receiveLength_ : -1);
  // Only a send that went out counts; a cyclic send reports nothing else.
  if (sent.ok()) {
    ++cycleCount_;
    lblRecycleTimes_->setText(CountText());
  }
  inTimer_ = false;
}

void CommandConsoleWindow::btnReadDataClick() {
  // The read closes the port, so a cycle running now stops with it rather than go on
  // "sending" to a closed port.
  if (cycling_) StopCycling();
  // Must be worked out before the port is opened on demand, which sets portOpen_: a port opened
  // just now holds no late reply to an earlier send.
  const bool lookForLate = portOpen_ && lastSendRead_;
  if (!OpenPortOnDemand()) return;
  receiveLength_ = txtReadLen_->value();
  // What came after the last send's read ended is that send's late reply, not this read's.
  if (lookForLate)
    Recorded(ops::ConsoleTakeLate, std::nullopt, true, true);
  const int wanted = receiveLength_;
  Recorded([wanted](PrinterLink &link) { return ops::ConsoleRead(link, wanted); }, std::nullopt, true);
  // The read has closed the port itself, so the flag is cleared without another close exchange.
  portOpen_ = false;
  lastSendRead_ = false;
}

void CommandConsoleWindow::btnLoadFileClick() {
  const QString path = chooseFile(FileKind::Console);
  if (path.isEmpty()) return;
  // Only a regular file of a size a page can take is read: a device or a pipe is refused at once.
  const Result<QByteArray> contents = ops::ReadUserFile(path, diag::kLargestCommandFile);
  if (!contents.ok()) {
    ctx_.ShowFailure(contents.failure());
    return;
  }
  // The name appears once the file has been read, so after a refused file the box still shows the
  // last one that was loaded.
  txtLoadFileName_->setText(path);
  currentPage()->setPlainText(editorText(diag::CommandFileToPage(contents.value(), hexMode())));
}

// The transcript is shared by all pages, so clearing one page empties it as well. The sent
// commands stay in the history and can be fetched back with Ctrl+Up.
void CommandConsoleWindow::btnClearCurTabClick() {
  currentPage()->clear();
  ClearTranscript();
}

void CommandConsoleWindow::btnClearAllTabClick() {
  for (QPlainTextEdit *page : pages_) page->clear();
  ClearTranscript();
}

QString CommandConsoleWindow::DialogSaveFile(QWidget *parent, const QString &filter) {
  return QFileDialog::getSaveFileName(parent, QString(), QString(), filter);
}

void CommandConsoleWindow::btnSaveTranscriptClick() {
  const QString path = chooseSaveFile_(this, QStringLiteral("Transcript (*.txt);;Transcript, JSON lines (*.jsonl)"));
  if (path.isEmpty()) return;
  // The typed ending decides, not the filter picked in the dialog: "log.JSONL" is written as JSON
  // lines, "log" and "log.txt" as plain text. JSON lines is the form btnReplayClick reads back.
  const bool jsonLines = path.endsWith(QLatin1String(".jsonl"), Qt::CaseInsensitive);
  const QByteArray contents =
      jsonLines ? diag::TranscriptToJsonLines(transcript_.entries())
                : diag::FormatTranscript(transcript_.entries(), {QString(), chkShowPieces_->isChecked()}).toUtf8();
  QString error;
  if (!SaveFileSafely(path, contents, &error))
    ctx_.messages().plain(ctx_.LangText("FormCommandTest_MSGNotSaved").arg(path, error));
}

void CommandConsoleWindow::btnCopyEntriesClick() {
  // Qt separates the lines of a selection with U+2029, which other programs may not show as a line
  // break. With nothing selected the whole transcript is copied.
  const QString selected = txtReadData_->textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n');
  QApplication::clipboard()->setText(
      selected.isEmpty() ? diag::FormatTranscript(transcript_.entries(), {QString(), chkShowPieces_->isChecked()})
                         : selected);
}

void CommandConsoleWindow::btnReplayClick() {
  if (cycling_) return;  // the cycle owns the port until it is stopped
  const QString path = chooseFile(FileKind::Console, QStringLiteral("Transcript, JSON lines (*.jsonl)"));
  if (path.isEmpty()) return;
  const Result<QByteArray> contents = ops::ReadUserFile(path, diag::kLargestCommandFile);
  if (!contents.ok()) {
    ctx_.ShowFailure(contents.failure());
    return;
  }
  QString problem;
  // The whole file is read before the port is opened, so a file with a bad line sends nothing at
  // all.
  const auto entries = diag::ReadTranscriptJsonLines(contents.value(), &problem);
  if (!entries) {
    ctx_.messages().plain(ctx_.LangText("FormCommandTest_MSGNotTranscript").arg(path, problem));
    return;
  }
  if (!OpenPortOnDemand()) return;
  receiveLength_ = txtReadLen_->value();
  // Received entries are passed over, and the sent ones follow each other without the pauses of
  // the recording. The first failed send ends the replay; what went out before it is not taken
  // back.
  for (const diag::TranscriptEntry &e : *entries)
    if (e.direction == diag::TranscriptEntry::Direction::Sent && !SendOnce(e.bytes)) return;
}

void CommandConsoleWindow::ShowSnippets(const QString &selected) {
  cboSnippets_->clear();
  for (const ConsoleSnippet &s : ConsoleSnippets(ctx_.settings())) cboSnippets_->addItem(s.name);
  // Adding the first item to an empty box selects it, so the selection is set again here; a name
  // that is not found gives -1, which selects none. The edit text comes last because a change of
  // index overwrites it.
  cboSnippets_->setCurrentIndex(cboSnippets_->findText(selected));
  cboSnippets_->setEditText(selected);
}

void CommandConsoleWindow::btnKeepSnippetClick() {
  const QString name = cboSnippets_->currentText().trimmed();
  if (name.isEmpty()) {
    ctx_.messages().plain(ctx_.LangText("FormCommandTest_MSGSnippetName"));
    return;
  }
  const ConsoleSnippet kept{name, currentPage()->toPlainText()};
  if (!ConsoleSnippetFits(kept)) {
    ctx_.messages().plain(ctx_.LangText("FormCommandTest_MSGSnippetTooLong").arg(name));
    return;
  }
  // Read afresh, so that what another window kept meanwhile stays.
  const ProgramSettings settings = ctx_.settings();
  QList<ConsoleSnippet> snippets = ConsoleSnippets(settings);
  // Names are compared exactly, so "Reset" and "reset" are two snippets. Keeping a known name
  // replaces its text and leaves it at its place in the list.
  const auto same = std::find_if(snippets.begin(), snippets.end(), [&](const auto &s) { return s.name == name; });
  if (same != snippets.end()) *same = kept;
  else snippets.append(kept);
  QString error;
  if (!SetConsoleSnippets(settings, snippets, &error)) {
    ctx_.messages().plain(ctx_.LangText("FormCommandTest_MSGNotSaved").arg(settings.path(), error));
    return;
  }
  ShowSnippets(name);
}

void CommandConsoleWindow::btnUseSnippetClick() {
  const QString name = cboSnippets_->currentText().trimmed();
  // Read from the settings again, not from the box's items. A name that matches none leaves the
  // page untouched, without a message.
  for (const ConsoleSnippet &s : ConsoleSnippets(ctx_.settings()))
    if (s.name == name) {
      currentPage()->setPlainText(s.text);
      return;
    }
}

void CommandConsoleWindow::btnDeleteSnippetClick() {
  const QString name = cboSnippets_->currentText().trimmed();
  const ProgramSettings settings = ctx_.settings();
  QList<ConsoleSnippet> snippets = ConsoleSnippets(settings);
  // A name that is not in the list ends here, so the settings are not written for nothing.
  if (snippets.removeIf([&](const auto &s) { return s.name == name; }) == 0) return;
  QString error;
  if (!SetConsoleSnippets(settings, snippets, &error)) {
    ctx_.messages().plain(ctx_.LangText("FormCommandTest_MSGNotSaved").arg(settings.path(), error));
    return;
  }
  ShowSnippets(QString());
}

// However the window closes, cycling stops and the port is closed.
void CommandConsoleWindow::done(int result) {
  // The timer stops before the close exchange, so that no tick can send while the exchange is
  // waiting.
  StopCycling();
  timHintTip_->stop();
  ClosePort();
  QDialog::done(result);
}
