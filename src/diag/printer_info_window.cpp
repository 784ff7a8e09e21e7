/*
 * Fills a modal dialog with a printer's production date, printed length and firmware version, read
 * over the port when the dialog is first shown. The first show event applies the language, opens
 * the session's port, runs the three queries one after another and closes the port. Models in the
 * "GDS" list are asked for named variables; for the others the replies are raw bytes that the diag
 * functions decode. A reply that cannot be decoded becomes a message in its own label, so one bad
 * value does not hide the others.
 */
#include "diag/printer_info_window.h"

#include "app/ansi_codepage.h"
#include "app/app_context.h"
#include "app/services.h"
#include "diag/printer_info.h"
#include "protocol/variable_protocol.h"
#include "ui/window_texts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace {
// The parent owns the widget, so it needs no delete. The object name has to match the keys in
// textRules(), where the value labels and the button are listed by name.
template <typename T>
T *named(QWidget *parent, const char *name) {
  auto *w = new T(parent);
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// The pause between writing the query and the single read of its reply; there is no second attempt
// after it.
constexpr int kJourneyWaitMs = 600;
constexpr int kVersionWaitMs = 100;
}  // namespace

// The rules are built on the first call and live until the program ends, so the returned reference
// stays valid.
const WindowTextRules &T_frmPrinterInformation::textRules() {
  // The value labels are filled from the printer, not from the language file.
  static const WindowTextRules rules{"FormPrinterInformation",
                                     {{"btnClose", "_Close"},
                                      {"lblProduceDateV", ""},
                                      {"lblPrintLengthV", ""},
                                      {"lblFirmwareVerV", ""}},
                                     {}};
  return rules;
}

// Only builds the widgets and sets starting captions. The port is not touched before the dialog is
// shown, and InitLanguage() applies the language texts then.
T_frmPrinterInformation::T_frmPrinterInformation(AppContext &ctx, QWidget *parent) : QDialog(parent), ctx_(ctx) {
  setObjectName("FormPrinterInformation");
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  lblProduceDate_ = named<QLabel>(this, "lblProduceDate");
  lblPrintLength_ = named<QLabel>(this, "lblPrintLength");
  lblFirmwareVer_ = named<QLabel>(this, "lblFirmwareVer");
  lblProduceDateV_ = named<QLabel>(this, "lblProduceDateV");
  lblPrintLengthV_ = named<QLabel>(this, "lblPrintLengthV");
  lblFirmwareVerV_ = named<QLabel>(this, "lblFirmwareVerV");
  btnClose_ = named<QPushButton>(this, "btnClose");
  lblProduceDate_->setText(QStringLiteral("生产日期："));
  lblPrintLength_->setText(QStringLiteral("头片打印长度："));
  lblFirmwareVer_->setText(QStringLiteral("固件版本："));
  btnClose_->setText(QStringLiteral("关闭"));
  for (QLabel *v : {lblProduceDateV_, lblPrintLengthV_, lblFirmwareVerV_})
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);  // technicians copy serial data from here

  auto *grid = new QGridLayout;
  grid->addWidget(lblProduceDate_, 0, 0, Qt::AlignRight);
  grid->addWidget(lblProduceDateV_, 0, 1);
  grid->addWidget(lblPrintLength_, 1, 0, Qt::AlignRight);
  grid->addWidget(lblPrintLengthV_, 1, 1);
  grid->addWidget(lblFirmwareVer_, 2, 0, Qt::AlignRight);
  grid->addWidget(lblFirmwareVerV_, 2, 1);
  // Spare width goes to the value column, where error messages can be longer than the values.
  grid->setColumnStretch(1, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnClose_);
  // Giving the dialog as parent installs this layout on it; the grid and button row then belong to
  // it through addLayout.
  auto *main = new QVBoxLayout(this);
  main->addLayout(grid);
  main->addStretch();
  main->addLayout(buttons);
  resize(274, 145);

  connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
}

void T_frmPrinterInformation::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (shownOnce_) return;
  // Set before the queries start, so that a show event arriving while they run, or after the
  // dialog was hidden, does not ask the printer again.
  shownOnce_ = true;
  FormShow();
}

void T_frmPrinterInformation::InitLanguage() {
  ApplyWindowTexts(this, textRules(), ctx_.language);
  ApplyFormFont(this, ctx_.language.font(), ctx_.messages());
}

// Asks in the fixed order serial number, printed length, firmware version, then closes the port.
void T_frmPrinterInformation::FormShow() {
  InitLanguage();
  for (QLabel *v : {lblProduceDateV_, lblPrintLengthV_, lblFirmwareVerV_}) v->clear();
  // When the port does not open, the values stay empty as cleared above.
  if (!ctx_.session.PortOpenWithReport()) return;
  // Each call finishes its own write and read before the next one begins, because all three share
  // the port. Failures come back as text and not as an early return, so PortClose() below is
  // reached.
  lblProduceDateV_->setText(GetProduceDate());
  lblPrintLengthV_->setText(PrintedLength());
  lblFirmwareVerV_->setText(FirmwareVersion());
  ctx_.session.PortClose();
}

QString T_frmPrinterInformation::ReadSerial() {
  if (ctx_.InList("GDS")) return VariableProtocol(ctx_).GdsGetVal("serial_no");
  // Zero-filled because decoding stops at the first byte of 0x20 or less: a buffer the SDK leaves
  // untouched gives an empty serial, which GetProduceDate() shows as a read error.
  std::array<uint8_t, diag::kSerialBufferSize> buffer{};
  ctx_.session.PrinterGetSerial(buffer.data());
  return diag::SerialFromSdkBuffer(QByteArray(reinterpret_cast<const char *>(buffer.data()), buffer.size()));
}

QString T_frmPrinterInformation::GetProduceDate() {
  const QString serial = ReadSerial();
  const diag::SerialLayout layout = ctx_.InList("Orvo_Serial") ? diag::SerialLayout::Orvo : diag::SerialLayout::LastSeven;
  // The LastSeven layout holds one year digit, so today's date completes it: digit 3 read in 2024
  // means 2023.
  const diag::ProduceDate date = diag::GetProduceDate(serial, layout, today_());
  switch (date.status) {
    case diag::ProduceDate::Status::Ok:
      return QLocale::system().toString(date.date, QLocale::ShortFormat);
    case diag::ProduceDate::Status::NoSerial:
      return ctx_.LangText("_Err_ReadData");
    case diag::ProduceDate::Status::Unconvertible:
      break;
  }
  // Said in the field itself, so the other two values can still be read.
  return ctx_.LangText("FormPrinterInformation_MSGBadSerial").arg(serial);
}

QString T_frmPrinterInformation::PrintedLength() {
  if (ctx_.InList("GDS")) return diag::FormatVariablePrintedLength(VariableProtocol(ctx_).GdsGetVal("mileage_reset"));
  Session &session = ctx_.session;
  session.PortWrite(ansi::encode(QString::fromLatin1(diag::kGetJourneyCommand)));
  ctx_.clock().sleep(kJourneyWaitMs);
  std::array<uint8_t, 4> buffer{};
  int received = 0;
  session.PortRead(buffer.data(), static_cast<int>(buffer.size()), &received);
  // The count becomes the length of a copy out of the buffer, so it must stay within 0 to 4
  // whatever the port reports.
  received = std::clamp(received, 0, static_cast<int>(buffer.size()));
  // For example, the bytes 00 00 30 39 (hex) are N = 12345, and 12345 / 10 * 3 / 100 gives 37.035
  // metres. No bytes at all must end as a read error and not as a length of zero.
  const auto text = diag::FormatPrintedLength(
      received > 0 ? QByteArray(reinterpret_cast<const char *>(buffer.data()), received) : QByteArray(),
      QLocale::system());
  return text ? *text : ctx_.LangText("_Err_ReadData");
}

QString T_frmPrinterInformation::FirmwareVersion() {
  if (ctx_.InList("GDS")) return VariableProtocol(ctx_).GdsGetVal("version");
  Session &session = ctx_.session;
  session.PortWrite(ansi::encode(QString::fromLatin1(diag::kGetVersionCommand)));
  ctx_.clock().sleep(kVersionWaitMs);
  std::array<uint8_t, 4> buffer{};
  // Three or four, so the request always fits the buffer.
  const int wanted = diag::FirmwareReplyLength(ctx_.InList("VersionLength4"));
  int received = 0;
  session.PortRead(buffer.data(), wanted, &received);
  received = std::clamp(received, 0, wanted);
  // The bytes 1, 2, 3 give "V 1.2.3"; a fourth byte of 4 adds ".Beta4". A reply of fewer than
  // three bytes has no value and shows the read error.
  const auto text = diag::FormatFirmwareVersion(QByteArray(reinterpret_cast<const char *>(buffer.data()), received));
  return text ? *text : ctx_.LangText("_Err_ReadData");
}
