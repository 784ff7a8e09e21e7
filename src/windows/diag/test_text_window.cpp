/*
 * Lets a user type text and print it as a test, either as a label of a chosen size or as plain
 * text for the current command set. Both windows follow one path: a click reads the text box, a
 * diag builder turns it into bytes or refuses a character, and RunExchange hands the bytes to the
 * matching ops call. A refusal ends the click before the printer is touched. The label window also
 * guards its two size boxes, filtering keys as they are typed and clamping the value when focus
 * leaves and again before printing.
 */
#include "windows/diag/test_text_window.h"

#include "windows/common/widget_helpers.h"

#include "ops/app_context.h"
#include "ops/test_text.h"
#include "windows/common/exchange_runner.h"
#include "base/services.h"
#include "diag/test_text.h"
#include "windows/common/window_texts.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Both windows take their text box from here, so they share its object name as well as its
// scrolling and Tab behaviour.
QPlainTextEdit *textBox(QWidget *parent) {
  auto *box = named<QPlainTextEdit>(parent, "txtPrintText");
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setTabChangesFocus(true);  // a TAB cannot be printed (it is refused), so Tab moves on as in the other boxes
  return box;
}

// The row is returned without a parent; the caller must add it to a layout, which then owns it.
// The leading stretch keeps both buttons at the right edge.
QHBoxLayout *buttonRow(QPushButton *print, QPushButton *close) {
  auto *row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(print);
  row->addWidget(close);
  return row;
}

const QString kContentCaption = QStringLiteral("请输入您要打印的文字：(长度<5000)");
}  // namespace

// ---- label window ----

const WindowTextRules &LabelTestTextWindow::textRules() {
  // lblMultiple1 and Label2 carry ranges, not texts of the language file.
  static const WindowTextRules rules{
      "FormPrintTextLabel", {{"btnPrint", "_Print"}, {"btnClose", "_Close"}, {"lblMultiple1", ""}, {"Label2", ""}}, {}};
  return rules;
}

LabelTestTextWindow::LabelTestTextWindow(AppContext &ctx, const QString &largestWidth, QWidget *parent)
    : ToolWindow(ctx, parent), largestWidth_(largestWidth) {
  setObjectName("FormPrintTextLabel");
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMinimizeButtonHint, true);
  lblContent_ = named<QLabel>(this, "lblContent");
  lblContent_->setText(kContentCaption);
  txtPrintText_ = textBox(this);
  lblPrintableWidth_ = named<QLabel>(this, "lblPrintableWidth");
  lblPrintableWidth_->setText(QStringLiteral("可打印宽度："));
  txtPrintableWidth_ = named<QLineEdit>(this, "txtPrintableWidth");
  txtPrintableWidth_->setText("30");
  lblMultiple1_ = named<QLabel>(this, "lblMultiple1");
  lblMultiple1_->setText("(10-*)mm");
  lblPrintableHeight_ = named<QLabel>(this, "lblPrintableHeight");
  lblPrintableHeight_->setText(QStringLiteral("可打印高度："));
  txtPrintableHeigh_ = named<QLineEdit>(this, "txtPrintableHeigh");
  txtPrintableHeigh_->setText("30");
  Label2_ = named<QLabel>(this, "Label2");
  Label2_->setText("(10-210)mm");
  btnPrint_ = named<QPushButton>(this, "btnPrint");
  btnPrint_->setText(QStringLiteral("打印"));
  btnClose_ = named<QPushButton>(this, "btnClose");
  btnClose_->setText(QStringLiteral("关闭"));
  for (QLineEdit *box : {txtPrintableWidth_, txtPrintableHeigh_}) box->installEventFilter(this);

  auto *sizes = new QGridLayout;
  sizes->addWidget(lblPrintableWidth_, 0, 0);
  sizes->addWidget(txtPrintableWidth_, 0, 1);
  sizes->addWidget(lblMultiple1_, 0, 2);
  sizes->addWidget(lblPrintableHeight_, 1, 0);
  sizes->addWidget(txtPrintableHeigh_, 1, 1);
  sizes->addWidget(Label2_, 1, 2);
  // Column 3 holds nothing and takes the spare width, so the boxes and their range notes stay
  // beside the captions when the window is widened.
  sizes->setColumnStretch(3, 1);
  auto *main = new QVBoxLayout;
  main->addWidget(lblContent_);
  main->addWidget(txtPrintText_, 1);
  main->addLayout(sizes);
  main->addLayout(buttonRow(btnPrint_, btnClose_));
  SetWindowLayout(this, main, {442, 238});

  connect(btnPrint_, &QPushButton::clicked, this, &LabelTestTextWindow::btnPrintClick);
  connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
}

void LabelTestTextWindow::InitLanguage() {
  ApplyWindowTexts(this, textRules(), ctx_.language);
  // WidthRangeCaption works from the label's present text, so this has to follow ApplyWindowTexts
  // and relies on the pattern set in the constructor.
  lblMultiple1_->setText(diag::WidthRangeCaption(lblMultiple1_->text(), largestWidth_));
}

// Sees the size boxes' events before they do: returning true swallows a key, while anything passed
// on still reaches the box. Ctrl+V counts as a shortcut and passes, so pasted text is not filtered
// here and is first judged by CheckValue.
bool LabelTestTextWindow::eventFilter(QObject *watched, QEvent *event) {
  auto *box = qobject_cast<QLineEdit *>(watched);
  if (box && event->type() == QEvent::KeyPress) {
    // Only typed characters are filtered; keys without text (arrows, Home, ...), keys that
    // move focus or close the window (Tab, Esc) and shortcuts pass.
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool navigation = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Escape;
    // The isEmpty test must come before at(0), which needs at least one character. Backspace and
    // Enter carry a control character as text, so they too depend on IsSizeKeyAllowed.
    if (!shortcut && !navigation && !key->text().isEmpty() && !diag::IsSizeKeyAllowed(key->text().at(0))) return true;
  } else if (box && event->type() == QEvent::FocusOut) {
    // The result is ignored because focus is already leaving; the check can correct the text or
    // report it, but does not hold the user in the box.
    CheckValue(box);
  }
  return QDialog::eventFilter(watched, event);
}

// Any box other than the width box is treated as the height, so a third size box would need its
// own case. largestWidth_ must hold a plain whole number, since toInt gives 0 for other text.
bool LabelTestTextWindow::CheckValue(QLineEdit *box) {
  const auto clamped = box == txtPrintableWidth_ ? diag::ClampLabelWidth(box->text(), largestWidth_.toInt())
                                                 : diag::ClampLabelHeight(box->text());
  if (!clamped) {
    // The box keeps its text; printing would send it as typed, so say so now.
    ctx_.messages().plain(ctx_.LangText("FormPrintTextLabel_MSGNotNumber").arg(box->text()));
    return false;
  }
  // Setting the text moves the cursor to the end and drops the undo history, so a value already in
  // range is left alone.
  if (*clamped != box->text()) box->setText(*clamped);
  return true;
}

void LabelTestTextWindow::btnPrintClick() {
  // Enter in a size box prints without leaving it: the sizes are checked here again.
  for (QLineEdit *box : {txtPrintableWidth_, txtPrintableHeigh_}) {
    // Stops at the first box without a number, so one click reports one problem and puts the focus
    // where it must be mended.
    if (!CheckValue(box)) {
      box->setFocus();
      return;
    }
  }
  const QString text = txtPrintText_->toPlainText();
  // The sizes are read from the boxes only now, after CheckValue may have rewritten them, so the
  // label is built from the clamped values.
  const auto label = diag::BuildTestLabel(text, txtPrintableWidth_->text(), txtPrintableHeigh_->text(),
                                          ctx_.InList("UseVectorFont"));
  if (label.refused) {
    ctx_.ShowError(diag::RefusalText(ctx_.LangText(diag::kRefusedCharKey), *label.refused));
    return;
  }
  const QList<QByteArray> writes = label.bytes;
  // The lambda holds its own copies of the text and the writes, so the exchange does not touch the
  // widgets or the local label.
  const Status r = RunExchange<Status>(
      this, ctx_, [text, writes](PrinterLink &link) { return ops::PrintLabelText(link, text, writes); });
  // Neither outcome closes the window, so the typed text stays for another try.
  if (!r.ok()) ctx_.ShowFailure(r.failure());
}

// ---- plain window ----

const WindowTextRules &PlainTestTextWindow::textRules() {
  static const WindowTextRules rules{"FormPrintText", {{"btnPrint", "_Print"}, {"btnClose", "_Close"}}, {}};
  return rules;
}

PlainTestTextWindow::PlainTestTextWindow(AppContext &ctx, QWidget *parent) : ToolWindow(ctx, parent) {
  setObjectName("FormPrintText");
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  lblContent_ = named<QLabel>(this, "lblContent");
  lblContent_->setText(kContentCaption);
  txtPrintText_ = textBox(this);
  btnPrint_ = named<QPushButton>(this, "btnPrint");
  btnPrint_->setText(QStringLiteral("打印"));
  btnClose_ = named<QPushButton>(this, "btnClose");
  btnClose_->setText(QStringLiteral("关闭"));
  auto *main = new QVBoxLayout;
  main->addWidget(lblContent_);
  main->addWidget(txtPrintText_, 1);
  main->addLayout(buttonRow(btnPrint_, btnClose_));
  SetWindowLayout(this, main, {442, 230});

  connect(btnPrint_, &QPushButton::clicked, this, &PlainTestTextWindow::btnPrintClick);
  connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
}

void PlainTestTextWindow::InitLanguage() { ApplyWindowTexts(this, textRules(), ctx_.language); }

// Everything goes to the printer object of the current command set.
void PlainTestTextWindow::btnPrintClick() {
  const QString text = txtPrintText_->toPlainText();
  // The command set is looked up at each click rather than kept from construction, so the bytes
  // fit the one in force when printing starts.
  const auto plain = diag::BuildTestPlainText(text, ctx_.current.ProtocolKind);
  if (plain.refused) {
    ctx_.ShowError(diag::RefusalText(ctx_.LangText(diag::kRefusedCharKey), *plain.refused));
    return;
  }
  const QByteArray data = plain.bytes;
  const Status r =
      RunExchange<Status>(this, ctx_, [text, data](PrinterLink &link) { return ops::PrintPlainText(link, text, data); });
  if (!r.ok()) ctx_.ShowFailure(r.failure());
}
