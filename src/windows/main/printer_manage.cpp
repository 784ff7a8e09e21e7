#include "windows/main/printer_manage.h"

#include "windows/common/widget_helpers.h"

#include "ops/app_context.h"
#include "ops/printer_functions.h"
#include "windows/common/exchange_runner.h"
#include "base/services.h"
#include "link/port_string.h"
#include "windows/common/window_texts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
int findIgnoringCase(const QComboBox *box, const QString &text) {
  for (int i = 0; i < box->count(); ++i)
    if (box->itemText(i).compare(text, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// Selects the entry equal to `text` (ignoring case), else the first entry.
void selectIgnoringCase(QComboBox *box, const QString &text) {
  const int i = findIgnoringCase(box, text);
  box->setCurrentIndex(i >= 0 ? i : (box->count() > 0 ? 0 : -1));
}

const QStringList kBaudRates = {"4800", "9600", "19200", "38400", "57600", "115200"};
const QString kDefaultBaudRate = "115200";

// Selects the port an entry names (`name` without the list's colon): the listed port of that
// name, else the listed port that is the same device under another name (COM3 is ttyS2), shown
// under the entry's name so that the entry keeps it, else the entry's port added to the list (a
// port this system does not have now). An entry without a port name selects the first port.
void selectEntryPort(QComboBox *box, const QString &kind, const QString &name) {
  if (name.trimmed().isEmpty()) {
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
    return;
  }
  const QString shown = name + ":";
  int index = findIgnoringCase(box, shown);
  const QString device = portio::PortDevicePath(kind, name);
  for (int i = 0; index < 0 && !device.isEmpty() && i < box->count(); ++i) {
    if (portio::PortDevicePath(kind, box->itemText(i)) != device) continue;
    box->setItemText(i, shown);
    index = i;
  }
  if (index < 0) {
    box->insertItem(0, shown);
    index = 0;
  }
  box->setCurrentIndex(index);
}

const WindowTextRules &manageRules() {
  static const WindowTextRules rules{"FormPrinterManage", {{"btnClose", "_Close"}}, {}};
  return rules;
}
}  // namespace

T_frmPrinterManage::T_frmPrinterManage(AppContext &ctx, QWidget *parent) : QDialog(parent), ctx_(ctx) {
  setObjectName("FormPrinterManage");
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMinimizeButtonHint, true);

  lblPrinterName_ = named<QLabel>(this, "lblPrinterName");
  cmbPrinterName_ = named<QComboBox>(this, "cmbPrinterName");
  gpbPortInformation_ = named<QGroupBox>(this, "gpbPortInformation");
  lblPortType_ = named<QLabel>(gpbPortInformation_, "lblPortType");
  cmbPortType_ = named<QComboBox>(gpbPortInformation_, "cmbPortType");
  cmbPortType_->addItems({"USB", "COM", "LPT", "NET"});

  pnlUSB_ = named<QWidget>(gpbPortInformation_, "pnlUSB");
  lblUSB_ = named<QLabel>(pnlUSB_, "lblUSB");
  (new QHBoxLayout(pnlUSB_))->addWidget(lblUSB_);

  pnlSerial_ = named<QWidget>(gpbPortInformation_, "pnlSerial");
  lblSerial_ = named<QLabel>(pnlSerial_, "lblSerial");
  cmbSerialList_ = named<QComboBox>(pnlSerial_, "cmbSerialList");
  lblBaudrate_ = named<QLabel>(pnlSerial_, "lblBaudrate");
  cmbBaudrate_ = named<QComboBox>(pnlSerial_, "cmbBaudrate");
  cmbBaudrate_->addItems(kBaudRates);
  auto *serialGrid = new QGridLayout(pnlSerial_);
  serialGrid->addWidget(lblSerial_, 0, 0);
  serialGrid->addWidget(cmbSerialList_, 0, 1);
  serialGrid->addWidget(lblBaudrate_, 1, 0);
  serialGrid->addWidget(cmbBaudrate_, 1, 1);

  pnlParallel_ = named<QWidget>(gpbPortInformation_, "pnlParallel");
  lblParallelList_ = named<QLabel>(pnlParallel_, "lblParallelList");
  cmbParallel_ = named<QComboBox>(pnlParallel_, "cmbParallel");
  auto *parallelRow = new QHBoxLayout(pnlParallel_);
  parallelRow->addWidget(lblParallelList_);
  parallelRow->addWidget(cmbParallel_, 1);

  pnlTCPIP_ = named<QWidget>(gpbPortInformation_, "pnlTCPIP");
  lblIPAddress_ = named<QLabel>(pnlTCPIP_, "lblIPAddress");
  txtIPAddress_ = named<QLineEdit>(pnlTCPIP_, "txtIPAddress");
  auto *netRow = new QHBoxLayout(pnlTCPIP_);
  netRow->addWidget(lblIPAddress_);
  netRow->addWidget(txtIPAddress_, 1);

  // The four panels share one place; exactly one is visible.
  panels_ = new QStackedLayout;
  for (QWidget *p : {pnlUSB_, pnlSerial_, pnlParallel_, pnlTCPIP_}) panels_->addWidget(p);
  auto *portGrid = new QGridLayout(gpbPortInformation_);
  portGrid->addWidget(lblPortType_, 0, 0);
  portGrid->addWidget(cmbPortType_, 0, 1);
  portGrid->addLayout(panels_, 1, 0, 1, 2);

  btnConnectTest_ = named<QPushButton>(this, "btnConnectTest");
  btnOK_ = named<QPushButton>(this, "btnOK");
  btnClose_ = named<QPushButton>(this, "btnClose");
  btnOK_->setDefault(true);

  auto *nameRow = new QHBoxLayout;
  nameRow->addWidget(lblPrinterName_);
  nameRow->addWidget(cmbPrinterName_, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(btnConnectTest_);
  buttons->addStretch();
  buttons->addWidget(btnOK_);
  buttons->addWidget(btnClose_);
  auto *main = new QVBoxLayout;
  main->addLayout(nameRow);
  main->addWidget(gpbPortInformation_);
  main->addLayout(buttons);
  SetWindowLayout(this, main, {385, 277});

  connect(cmbPortType_, &QComboBox::activated, this, [this](int) { PortKindChange(cmbPortType_->currentText()); });
  connect(btnConnectTest_, &QPushButton::clicked, this, &T_frmPrinterManage::btnConnectTestClick);
  connect(btnOK_, &QPushButton::clicked, this, &T_frmPrinterManage::btnOKClick);
  connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
}

void T_frmPrinterManage::PrepareAdd() {
  mode_ = Mode::Add;
  entryIndex_ = -1;
  entry_ = {};
  PrepareControls();
}

void T_frmPrinterManage::PrepareModify(int entryIndex, const PrinterEntry &entry) {
  mode_ = Mode::Modify;
  entryIndex_ = entryIndex;
  entry_ = entry;
  PrepareControls();
}

void T_frmPrinterManage::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  ApplyWindowTexts(this, manageRules(), ctx_.language);
  ApplyFormFont(this, ctx_.language.font(), ctx_.messages());
  setWindowIcon(QIcon(ctx_.IconsFolder + "icon.ico"));
}

void T_frmPrinterManage::PrepareControls() {
  ok_ = false;
  replacedObject_ = false;
  cmbPrinterName_->clear();
  cmbPrinterName_->addItems(ctx_.CompanyPrinterNames);
  cmbPrinterName_->setCurrentIndex(cmbPrinterName_->count() > 0 ? 0 : -1);
  cmbPortType_->setCurrentIndex(0);
  cmbSerialList_->clear();
  cmbParallel_->clear();
  cmbBaudrate_->clear();
  cmbBaudrate_->addItems(kBaudRates);
  cmbBaudrate_->setCurrentIndex(-1);
  txtIPAddress_->clear();

  if (mode_ == Mode::Add) {
    PortKindChange("USB");
    return;
  }
  // Confirming without changes writes the entry back as it was: its name stays even when the
  // company list lacks it, its port and rate stay even when this system lists them otherwise.
  int nameIndex = cmbPrinterName_->findText(entry_.name, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (nameIndex < 0 && !entry_.name.isEmpty()) {
    cmbPrinterName_->addItem(entry_.name);
    nameIndex = cmbPrinterName_->count() - 1;
  }
  cmbPrinterName_->setCurrentIndex(nameIndex >= 0 ? nameIndex : (cmbPrinterName_->count() > 0 ? 0 : -1));
  selectIgnoringCase(cmbPortType_, entry_.portKind);
  const QString kind = cmbPortType_->currentText();
  ShowPanel(kind);
  if (kind == "COM") {
    cmbSerialList_->addItems(ctx_.services.ports->ports("COM"));
    const QStringList pieces = SplitText(entry_.portString, ',');
    selectEntryPort(cmbSerialList_, "COM", pieces.value(0));
    const QString second = pieces.value(1);
    const int underscore = second.indexOf('_');
    QString rate = underscore >= 0 ? second.mid(underscore + 1) : QString();
    const portio::PortSpec port = portio::parsePortString(entry_.portString);
    if (rate.isEmpty() && port.kind == portio::PortSpec::Serial) rate = QString::number(port.baud);  // "COM3": the rate it opens at
    if (!rate.isEmpty() && findIgnoringCase(cmbBaudrate_, rate) < 0) cmbBaudrate_->addItem(rate);
    selectIgnoringCase(cmbBaudrate_, rate);
  } else if (kind == "LPT") {
    cmbParallel_->addItems(ctx_.services.ports->ports("LPT"));
    selectEntryPort(cmbParallel_, "LPT", entry_.portString);
  } else if (kind == "NET") {
    const QString prefix = "NET,";
    txtIPAddress_->setText(entry_.portString.startsWith(prefix) ? entry_.portString.mid(prefix.size())
                                                                : entry_.portString);
  }
}

void T_frmPrinterManage::ShowPanel(const QString &kind) {
  lastKind_ = kind;
  QWidget *panel = kind == "COM" ? pnlSerial_ : kind == "LPT" ? pnlParallel_ : kind == "NET" ? pnlTCPIP_ : pnlUSB_;
  panels_->setCurrentWidget(panel);
}

void T_frmPrinterManage::PortKindChange(const QString &kind) {
  ShowPanel(kind);
  if (kind == "COM") {
    cmbSerialList_->clear();
    cmbSerialList_->addItems(ctx_.services.ports->ports("COM"));
    if (cmbSerialList_->count() > 0) {
      cmbSerialList_->setCurrentIndex(0);
      cmbBaudrate_->setCurrentIndex(cmbBaudrate_->findText(kDefaultBaudRate));
    }
  } else if (kind == "LPT") {
    cmbParallel_->clear();
    cmbParallel_->addItems(ctx_.services.ports->ports("LPT"));
    if (cmbParallel_->count() > 0) cmbParallel_->setCurrentIndex(0);
  } else if (kind == "NET") {
    txtIPAddress_->setText("192.168.0.33");
  }
}

QString T_frmPrinterManage::SelectedPortKind() const { return cmbPortType_->currentText(); }

QString T_frmPrinterManage::PortStringFromControls(const QString &kind) const {
  return portio::buildPortString({kind, cmbSerialList_->currentText(), cmbBaudrate_->currentText(),
                                  cmbParallel_->currentText(), txtIPAddress_->text()});
}

void T_frmPrinterManage::btnConnectTestClick() {
  const QString portString = PortStringFromControls(lastKind_);
  CurrentPrinter candidate;
  candidate.PrinterName = cmbPrinterName_->currentText().trimmed();
  candidate.SdkModel = ctx_.SdkModelFor(candidate.PrinterName);
  candidate.PortString = portString;
  replacedObject_ = true;
  const Status r = RunExchange<Status>(this, ctx_, candidate, [](PrinterLink &link) {
    const Status created = ops::CreatePrinterObject(link);
    return created.ok() ? ops::ConnectionTest(link) : created;
  });
  if (r.ok())
    ctx_.ShowInfo(ctx_.LangText("_ConnectOK"));
  else
    ctx_.ShowFailure(r.failure());
}

void T_frmPrinterManage::btnOKClick() {
  const QString kind = cmbPortType_->currentText();
  const PrinterEntry entry{cmbPrinterName_->currentText(), kind, PortStringFromControls(kind)};
  // A pasted line break would add printers to the list, a "|" would shift its fields.
  if (const auto bad = FindPrinterEntryUnsafeChar(entry)) {
    ctx_.ShowError(ctx_.LangText("FormPrinterManage_MSGBadCharacter").arg(DescribeChar(bad->code)));
    if (kind == "NET") txtIPAddress_->setFocus();
    return;
  }
  const QString line = entry.line();
  const PrinterListFile list = ctx_.printerList();
  QString error;
  const bool written = mode_ == Mode::Add ? list.append(line, &error) : list.replaceLine(entryIndex_, line, &error);
  if (!written) {
    ctx_.ShowError(ctx_.LangText("_Err_SavePrinterList") + ":\n" + error);
    return;  // the dialog stays open; nothing is lost
  }
  ok_ = true;
  accept();
}
