/*
 * Builds the dialog that sends a font file to the printer and runs the download. A path reaches
 * txtFileName_ from the file chooser, from a drop on Button2_ or from typing, and is read only
 * when the download button is pressed. btnDownloadClick() then sets packetCount_ and resets
 * progress_ before it hands the transfer to runDownload(), because showProgress() draws the bar
 * and the text from those two.
 */
#include "windows/storage/user_font_window.h"

#include "base/services.h"
#include "ops/app_context.h"
#include "ops/input_files.h"
#include "printer/packet_transfer.h"
#include "windows/storage/transfer_window_helpers.h"
#include "windows/common/widget_helpers.h"
#include "windows/common/window_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

// The table is built on the first call and shared afterwards, so the returned reference stays
// valid for the life of the program.
const WindowTextRules &UserFontWindow::textRules() {
  // The download button, "..." and the progress line are set by the window.
  static const WindowTextRules rules{"FormDownloadFont",
                                     {{"lblFontID", "FormDownloadFont_lblFontID"},
                                      {"btnClose", "_Close"},
                                      {"btnDownload", ""},
                                      {"Button2", ""},
                                      {"lblProgressInfo", ""},
                                      {"chkAckPacing", kAckPacingKey}},
                                     {}};
  return rules;
}

UserFontWindow::UserFontWindow(AppContext &ctx, QWidget *parent) : PacketDownloadWindow(ctx, parent) {
  setObjectName("FormDownloadFont");
  setModal(true);
  setWindowTitle(QStringLiteral("下载字库"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMinimizeButtonHint, true);

  lblFontID_ = named<QLabel>(this, "lblFontID");
  lblFontID_->setText(QStringLiteral("语言："));
  cmbFontID_ = named<QComboBox>(this, "cmbFontID");
  cmbFontID_->addItems(ops::kUserFontCharsets);
  lblSelectFile_ = named<QLabel>(this, "lblSelectFile");
  lblSelectFile_->setText(QStringLiteral("选择字库："));
  txtFileName_ = named<QLineEdit>(this, "txtFileName");
  Button2_ = named<QPushButton>(this, "Button2");
  Button2_->setText("...");
  btnDownload_ = named<QPushButton>(this, "btnDownload");
  btnDownload_->setText(QStringLiteral("下载"));
  btnClose_ = named<QPushButton>(this, "btnClose");
  btnClose_->setText(QStringLiteral("关闭"));
  chkAckPacing_ = AddPacingChoice(this, ctx_);
  lblProgressInfo_ = named<QLabel>(this, "lblProgressInfo");
  proDLFont_ = named<QProgressBar>(this, "proDLFont");
  // A range of 0 to 0 would make QProgressBar show its busy animation, so the idle bar gets 0 to
  // 1.
  proDLFont_->setRange(0, 1);  // empty until a download sets its packet count
  proDLFont_->setValue(0);

  auto *grid = new QGridLayout;
  grid->addWidget(lblFontID_, 0, 0);
  grid->addWidget(cmbFontID_, 0, 1);
  grid->addWidget(lblSelectFile_, 1, 0);
  grid->addWidget(txtFileName_, 1, 1);
  grid->addWidget(Button2_, 1, 2);
  grid->addWidget(chkAckPacing_, 2, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(lblProgressInfo_, 1);
  buttons->addWidget(btnDownload_);
  buttons->addWidget(btnClose_);
  auto *main = new QVBoxLayout(this);
  main->addLayout(grid);
  main->addWidget(proDLFont_);
  main->addLayout(buttons);
  resize(552, 114);

  connect(Button2_, &QPushButton::clicked, this, &UserFontWindow::Button2Click);
  acceptFileDrops(Button2_, 1, [this](const QStringList &files) { UseFile(files.first()); });
  connect(btnDownload_, &QPushButton::clicked, this, &UserFontWindow::btnDownloadClick);
  connect(btnClose_, &QPushButton::clicked, this, &UserFontWindow::btnCloseClick);
}

// Selects GBK again whenever this runs. The combo box is not editable, so a text missing from its
// list would leave the selection unchanged.
void UserFontWindow::FormShow() {
  cmbFontID_->setCurrentText("GBK");
}

void UserFontWindow::InitLanguage() {
  ApplyWindowTexts(this, textRules(), ctx_.language);
  setCaptions(ctx_.LangText("FormDownloadFont_btnDownload"), ctx_.LangText("FormDownloadFont_btnDownload1"));
  // Kept as a template: showProgress() fills {1} with the total and {2} with the packets sent, on
  // a copy, so the markers survive for the next update.
  progressText_ = ctx_.LangText("FormDownloadFont_lblProgressInfo");
}

void UserFontWindow::Button2Click() { UseFile(chooseFile(FileKind::Fonts)); }

// An empty path is ignored, so a chooser that returns nothing does not wipe the file picked
// before.
void UserFontWindow::UseFile(const QString &path) {
  if (!path.isEmpty()) txtFileName_->setText(path);
}

// The download and close buttons are not in the list, so this leaves them usable during a run.
void UserFontWindow::sendingChanged(bool sending) {
  // While packets go out, what is being sent cannot change.
  for (QWidget *w : {static_cast<QWidget *>(cmbFontID_), static_cast<QWidget *>(txtFileName_),
                     static_cast<QWidget *>(Button2_), static_cast<QWidget *>(chkAckPacing_)})
    w->setEnabled(!sending);
}

void UserFontWindow::showProgress() {
  // Read once, so that the bar and the text show the same count.
  const qint64 sent = progress_.steps.load();
  // QProgressBar ignores a value above its maximum, so the count is capped: 12 steps of 10 packets
  // put the bar at 10, while the text still says 12.
  proDLFont_->setValue(static_cast<int>(std::min<qint64>(sent, packetCount_)));
  // KB per packet: 1.
  lblProgressInfo_->setText(
      QString(progressText_).replace("{1}", QString::number(packetCount_)).replace("{2}", QString::number(sent)));
}

void UserFontWindow::btnDownloadClick() {
  // Comes first so that a press meant to stop a running download does not start a second one.
  if (pressStopsOrCloses()) return;
  // Only a regular file of a size a printer takes is read: a device or a pipe is refused at once.
  const Result<QByteArray> read = ops::ReadUserFile(txtFileName_->text(), kLargestPrinterFile);
  if (!read.ok()) {
    ctx_.ShowFailure(read.failure());
    return;
  }
  const QByteArray font = read.value();
  // Taken from the widgets here and captured by value, so the transfer itself never touches the
  // window.
  const QString charset = cmbFontID_->currentText();

  packetCount_ = storage::PacketCount(font.size());
  progress_.steps = 0;
  // setRange() takes int, so the 64-bit count is capped before it is narrowed.
  proDLFont_->setRange(0, static_cast<int>(std::min<qint64>(packetCount_, INT_MAX)));
  proDLFont_->setValue(0);
  const storage::Pacing pacing = ChosenPacing(chkAckPacing_);
  const ops::DownloadOutcome outcome = runDownload(
      [font, charset, pacing](PrinterLink &link, ops::DownloadProgress *progress) {
        return ops::DownloadUserFont(link, font, charset, progress, pacing);
      },
      20);

  // Does not end the method: the message for the status follows in either case.
  if (outcome.createCode != 0) ctx_.ShowCodeError("_Err_CreatePrinter", outcome.createCode);
  const QString note = PacingNote(ctx_, outcome.fellBackAfter);
  if (outcome.status.ok()) ctx_.ShowInfo(ctx_.LangText("_DownloadSuccess") + (note.isEmpty() ? QString() : "\n" + note));
  else ctx_.ShowFailure(outcome.status.failure());
  closeIfAsked();
}
