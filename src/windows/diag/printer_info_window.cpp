#include "windows/diag/printer_info_window.h"

#include "windows/common/widget_helpers.h"

#include "base/ansi_codepage.h"
#include "ops/app_context.h"
#include "base/services.h"
#include "diag/printer_info.h"
#include "windows/common/exchange_runner.h"
#include "windows/common/window_texts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

const WindowTextRules &PrinterInfoWindow::textRules() {
  // The value labels are filled from the printer, not from the language file.
  static const WindowTextRules rules{"FormPrinterInformation",
                                     {{"btnClose", "_Close"},
                                      {"lblSerialV", ""},
                                      {"lblProduceDateV", ""},
                                      {"lblPrintLengthV", ""},
                                      {"lblFirmwareVerV", ""}},
                                     {}};
  return rules;
}

PrinterInfoWindow::PrinterInfoWindow(AppContext &ctx, QWidget *parent) : ToolWindow(ctx, parent) {
  setObjectName("FormPrinterInformation");
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  lblSerial_ = named<QLabel>(this, "lblSerial");
  lblProduceDate_ = named<QLabel>(this, "lblProduceDate");
  lblPrintLength_ = named<QLabel>(this, "lblPrintLength");
  lblFirmwareVer_ = named<QLabel>(this, "lblFirmwareVer");
  lblSerialV_ = named<QLabel>(this, "lblSerialV");
  lblProduceDateV_ = named<QLabel>(this, "lblProduceDateV");
  lblPrintLengthV_ = named<QLabel>(this, "lblPrintLengthV");
  lblFirmwareVerV_ = named<QLabel>(this, "lblFirmwareVerV");
  btnClose_ = named<QPushButton>(this, "btnClose");
  lblSerial_->setText(QStringLiteral("序列号："));
  lblProduceDate_->setText(QStringLiteral("生产日期："));
  lblPrintLength_->setText(QStringLiteral("头片打印长度："));
  lblFirmwareVer_->setText(QStringLiteral("固件版本："));
  btnClose_->setText(QStringLiteral("关闭"));
  for (QLabel *v : {lblSerialV_, lblProduceDateV_, lblPrintLengthV_, lblFirmwareVerV_})
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);  // technicians copy serial data from here

  auto *grid = new QGridLayout;
  QLabel *rows[][2] = {{lblSerial_, lblSerialV_},
                       {lblProduceDate_, lblProduceDateV_},
                       {lblPrintLength_, lblPrintLengthV_},
                       {lblFirmwareVer_, lblFirmwareVerV_}};
  for (int row = 0; row < 4; ++row) {
    grid->addWidget(rows[row][0], row, 0, Qt::AlignRight);
    grid->addWidget(rows[row][1], row, 1);
  }
  grid->setColumnStretch(1, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnClose_);
  auto *main = new QVBoxLayout;
  main->addLayout(grid);
  main->addStretch();
  main->addLayout(buttons);
  SetWindowLayout(this, main, {274, 145});

  connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
}

void PrinterInfoWindow::InitLanguage() {
  ApplyWindowTexts(this, textRules(), ctx_.language);
}

// Asks in the fixed order serial number, printed length, firmware version; the window paints
// and can be cancelled while the printer answers.
void PrinterInfoWindow::FormShow() {
  for (QLabel *v : {lblSerialV_, lblProduceDateV_, lblPrintLengthV_, lblFirmwareVerV_}) v->clear();
  const Result<PrinterInfo> r = RunExchange<Result<PrinterInfo>>(this, ctx_, ops::ReadPrinterInfo);
  if (!r.ok()) {
    ctx_.ShowFailure(r.failure());
    return;
  }
  const QString readError = ctx_.LangText("_Err_ReadData");
  // What the printer said is shown, never obeyed: its control characters as visible escapes.
  // The serial the date comes from; one that is no serial is not shown as the printer's.
  const bool serialRead = !r->serial.isEmpty() &&
                          diag::GetProduceDate(r->serial, r->layout, today_()).status != diag::ProduceDate::Status::NoSerial;
  lblSerialV_->setText(serialRead ? VisibleText(r->serial) : readError);
  lblProduceDateV_->setText(GetProduceDate(r.value()));
  lblPrintLengthV_->setText(r->printedLength ? VisibleText(*r->printedLength) : readError);
  lblFirmwareVerV_->setText(r->firmware ? VisibleText(*r->firmware) : readError);
}

QString PrinterInfoWindow::GetProduceDate(const PrinterInfo &info) const {
  const diag::ProduceDate date = diag::GetProduceDate(info.serial, info.layout, today_());
  switch (date.status) {
    case diag::ProduceDate::Status::Ok:
      return QLocale::system().toString(date.date, QLocale::ShortFormat);
    case diag::ProduceDate::Status::NoSerial:
      return ctx_.LangText("_Err_ReadData");
    case diag::ProduceDate::Status::Unconvertible:
      break;
  }
  // Said in the field itself, so the other two values can still be read.
  return ctx_.LangText("FormPrinterInformation_MSGBadSerial").arg(VisibleText(info.serial));
}
