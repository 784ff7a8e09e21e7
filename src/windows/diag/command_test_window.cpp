#include "windows/diag/command_test_window.h"

#include "windows/common/widget_helpers.h"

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
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace {
// The editors keep single LFs; text from files arrives with CR LF.
QString editorText(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return text;
}
}  // namespace

const WindowTextRules &CommandConsoleWindow::textRules() {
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

CommandConsoleWindow::CommandConsoleWindow(AppContext &ctx, QWidget *parent) : QDialog(parent), ctx_(ctx) {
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
    auto *page = named<QWidget>(tabCommandPages_, QStringLiteral("P%1").arg(i + 1));
    auto *editor = named<QPlainTextEdit>(page, QStringLiteral("RE%1").arg(i + 1));
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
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
  txtSleepTime_ = named<QLineEdit>(this, "txtSleepTime");
  txtSleepTime_->setText("1000");
  Label4_ = named<QLabel>(this, "Label4");
  Label4_->setText("ms");
  chkSendAndRead_ = named<QCheckBox>(this, "chkSendAndRead");
  chkSendAndRead_->setText(QStringLiteral("发送并接收数据"));
  lblReadDataLen_ = named<QLabel>(this, "lblReadDataLen");
  lblReadDataLen_->setText(QStringLiteral("接收数据长度："));
  txtReadLen_ = named<QLineEdit>(this, "txtReadLen");
  txtReadLen_->setText("256");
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
  btnReadData_ = named<QPushButton>(this, "btnReadData");
  btnReadData_->setText(QStringLiteral("读取"));

  timHintTip_ = new QTimer(this);
  timHintTip_->setObjectName("timHintTip");
  timHintTip_->setInterval(kHintTipMs);
  timSend_ = new QTimer(this);
  timSend_->setObjectName("timSend");

  auto *fileRow = new QHBoxLayout;
  fileRow->addWidget(txtLoadFileName_, 1);
  fileRow->addWidget(btnLoadFile_);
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
  readRow->addWidget(btnReadData_);
  auto *main = new QVBoxLayout;
  main->addLayout(fileRow);
  main->addLayout(top, 3);
  main->addLayout(readRow);
  main->addWidget(txtReadData_, 2);
  SetWindowLayout(this, main, {819, 517});

  connect(btnLoadFile_, &QPushButton::clicked, this, &CommandConsoleWindow::btnLoadFileClick);
  connect(btnSend_, &QPushButton::clicked, this, &CommandConsoleWindow::btnSendClick);
  connect(btnReadData_, &QPushButton::clicked, this, &CommandConsoleWindow::btnReadDataClick);
  connect(btnClearCurTab_, &QPushButton::clicked, this, &CommandConsoleWindow::btnClearCurTabClick);
  connect(btnClearAllTab_, &QPushButton::clicked, this, &CommandConsoleWindow::btnClearAllTabClick);
  connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
  connect(rdoHex_, &QRadioButton::toggled, this, &CommandConsoleWindow::CommandChange);
  connect(timSend_, &QTimer::timeout, this, &CommandConsoleWindow::timSendTimer);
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

void CommandConsoleWindow::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  FormShow();
}

void CommandConsoleWindow::FormShow() {
  setWindowIcon(QIcon(ctx_.IconsFolder + "icon.ico"));
  cycleCount_ = 0;
  InitLanguage();
  ApplyFormFont(this, ctx_.language.font(), ctx_.messages());
  portOpen_ = false;
  const Status r = RunExchange<Status>(this, ctx_, ops::ConsoleCreateObject);
  if (!r.ok()) ctx_.ShowFailure(r.failure());
}

void CommandConsoleWindow::InitLanguage() {
  ApplyWindowTexts(this, textRules(), ctx_.language);
  idleCaption_ = ctx_.LangText("FormCommandTest_btnSend1");
  cyclingCaption_ = ctx_.LangText("FormCommandTest_btnSend2");
  countSuffix_ = ctx_.LangText("FormCommandTest_lblRecycleTimes");
  btnSend_->setText(cycling_ ? cyclingCaption_ : idleCaption_);
  lblRecycleTimes_->setText(countSuffix_);
  N1_->setText(ctx_.LangText("FormCommandTest_PopMenu_Copy"));
  N2_->setText(ctx_.LangText("FormCommandTest_PopMenu_Paste"));
}

QPlainTextEdit *CommandConsoleWindow::currentPage() const {
  return pages_[std::clamp(tabCommandPages_->currentIndex(), 0, kPages - 1)];
}

bool CommandConsoleWindow::hexMode() const { return rdoHex_->isChecked(); }

bool CommandConsoleWindow::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress && qobject_cast<QPlainTextEdit *>(watched) && hexMode()) {
    // Only typed characters are filtered; navigation keys and shortcuts (copy, paste) pass.
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!shortcut && !key->text().isEmpty() && !diag::IsConsoleKeyAllowed(key->text().at(0), true)) return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Converts only the current page; the other pages keep what was typed on them.
void CommandConsoleWindow::CommandChange(bool hexChecked) {
  QPlainTextEdit *page = currentPage();
  const QString text = page->toPlainText();
  if (text.isEmpty()) return;
  if (hexChecked) {
    page->setPlainText(diag::TextToHexPage(text));
    return;
  }
  const diag::HexPageText back = diag::HexPageToText(text);
  if (!back.ok) {
    ctx_.messages().plain(ctx_.LangText("FormCommandTest_MSGNotHex").arg(back.badPiece));
    return;
  }
  page->setPlainText(editorText(back.text));
}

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

std::optional<int> CommandConsoleWindow::ReadLength() {
  // A length beyond what a read may ask for is refused, not cut or wrapped to another number.
  if (const auto length = diag::ParseBoundedCount(txtReadLen_->text(), ops::kMaxConsoleRead)) return length;
  ctx_.messages().plain(
      ctx_.LangText("FormCommandTest_MSGBadReadLength").arg(txtReadLen_->text(), QString::number(ops::kMaxConsoleRead)));
  return std::nullopt;
}

std::optional<int> CommandConsoleWindow::NumberFrom(QLineEdit *box) {
  bool ok = false;
  const int v = box->text().trimmed().toInt(&ok, 10);
  if (ok) return v;
  ctx_.messages().plain(ctx_.LangText("FormCommandTest_MSGNotNumber").arg(box->text()));
  return std::nullopt;
}

void CommandConsoleWindow::AppendReceived(const QByteArray &bytes) {
  if (bytes.isEmpty()) return;
  // Inserted at the end without touching what is already there: cost grows with the reply only.
  QTextCursor cursor(txtReadData_->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(rows_.append(bytes));
  QScrollBar *bar = txtReadData_->verticalScrollBar();
  bar->setValue(bar->maximum());
}

Result<QByteArray> CommandConsoleWindow::Send(const QByteArray &bytes, int readLength) {
  return RunExchange<Result<QByteArray>>(
      this, ctx_, [bytes, readLength](PrinterLink &link) { return ops::ConsoleSend(link, bytes, readLength); });
}

void CommandConsoleWindow::ClosePort() {
  RunExchange<Status>(this, ctx_, ops::ConsoleClose);
  portOpen_ = false;
}

void CommandConsoleWindow::StopCycling() {
  cycling_ = false;
  btnSend_->setText(idleCaption_);
  timSend_->stop();
}

void CommandConsoleWindow::btnSendClick() {
  if (cycling_) {
    StopCycling();
    ClosePort();
    return;
  }
  if (!OpenPortOnDemand()) return;
  const auto length = ReadLength();
  if (!length) return;
  receiveLength_ = *length;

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
    const auto interval = NumberFrom(txtSleepTime_);
    if (!interval) return;
    sendBytes_ = bytes;
    cycling_ = true;
    btnSend_->setText(cyclingCaption_);
    // An interval of 0 never fires: the window cycles without sending until stopped.
    if (*interval > 0) {
      timSend_->setInterval(*interval);
      timSend_->start();
    }
    return;
  }

  sendBytes_ = bytes;
  const bool andRead = chkSendAndRead_->isChecked();
  const Result<QByteArray> sent = Send(sendBytes_, andRead ? receiveLength_ : -1);
  if (!sent.ok()) {
    // A send that did not go out is said, never shown as sent.
    ctx_.ShowFailure(sent.failure());
    return;
  }
  lblSendTip_->setVisible(true);
  timHintTip_->start();
  if (andRead) {
    if (sent.value().isEmpty())
      ctx_.ShowError(ctx_.LangText("_Err_ReadData"));
    else
      AppendReceived(sent.value());
  }
}

void CommandConsoleWindow::timSendTimer() {
  // The wait before a read lets timer events through; a tick during it is skipped, not nested.
  if (inTimer_ || !cycling_) return;
  inTimer_ = true;
  const Result<QByteArray> sent = Send(sendBytes_, chkSendAndRead_->isChecked() ? receiveLength_ : -1);
  // Only a send that went out counts; a cyclic send reports nothing else.
  if (sent.ok()) {
    ++cycleCount_;
    lblRecycleTimes_->setText(QString::number(cycleCount_) + countSuffix_);
    AppendReceived(sent.value());
  }
  inTimer_ = false;
}

void CommandConsoleWindow::btnReadDataClick() {
  // The read closes the port, so a cycle running now stops with it rather than go on
  // "sending" to a closed port.
  if (cycling_) StopCycling();
  if (!OpenPortOnDemand()) return;
  const auto length = ReadLength();
  if (!length) return;
  receiveLength_ = *length;
  const int wanted = receiveLength_;
  const Result<QByteArray> read =
      RunExchange<Result<QByteArray>>(this, ctx_, [wanted](PrinterLink &link) { return ops::ConsoleRead(link, wanted); });
  portOpen_ = false;
  if (read.ok()) AppendReceived(read.value());
}

void CommandConsoleWindow::btnLoadFileClick() {
  const QString path = ctx_.services.files->openFile(this, QString(), QString());
  if (path.isEmpty()) return;
  // Only a regular file of a size a page can take is read: a device or a pipe is refused at once.
  const Result<QByteArray> contents = ops::ReadUserFile(path, diag::kLargestCommandFile);
  if (!contents.ok()) {
    ctx_.ShowFailure(contents.failure());
    return;
  }
  txtLoadFileName_->setText(path);
  currentPage()->setPlainText(editorText(diag::CommandFileToPage(contents.value(), hexMode())));
}

void CommandConsoleWindow::btnClearCurTabClick() {
  currentPage()->clear();
  txtReadData_->clear();
  rows_.clear();
}

void CommandConsoleWindow::btnClearAllTabClick() {
  for (QPlainTextEdit *page : pages_) page->clear();
  txtReadData_->clear();
  rows_.clear();
}

// However the window closes, cycling stops and the port is closed.
void CommandConsoleWindow::done(int result) {
  StopCycling();
  timHintTip_->stop();
  ClosePort();
  QDialog::done(result);
}
