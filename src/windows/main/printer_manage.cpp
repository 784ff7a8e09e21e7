/*
 * Turns a new or existing printer list entry into control values, keeps the USB and serial lists
 * in step with the devices attached, and writes the result back as one line of the printer list.
 * PrepareAdd or PrepareModify has to run before each showing, because they reset the result flags
 * and fill the controls. Later changes, whether a port kind chosen by hand, a device coming or
 * going, or a printer found by the search, go through the same fill functions, which take the port
 * to keep. The connection test and OK both build their port string from the controls, but only OK
 * writes the list file.
 */
#include "windows/main/printer_manage.h"

#include "link/port_enumerator.h"
#include "link/port_string.h"
#include "link/same_printer.h"
#include "ops/app_context.h"
#include "ops/printer_functions.h"
#include "windows/common/exchange_runner.h"
#include "windows/common/widget_helpers.h"
#include "windows/common/window_texts.h"
#include "windows/main/device_texts.h"
#include "windows/main/find_printers.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
// Gives the row of the first match, or -1. Callers test for -1 before selecting, because
// setCurrentIndex(-1) would clear the selection.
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

// The default rate has to be one of these texts: it is selected with findText, and a miss would
// return -1 and leave no rate chosen.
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
  // Port names carry a colon in the list but arrive here without one, so "COM3" is looked up as
  // "COM3:".
  const QString shown = name + ":";
  int index = findIgnoringCase(box, shown);
  const QString device = portio::PortDevicePath(kind, name);
  // The condition index < 0 does two jobs: it skips the loop when the name itself was listed, and
  // ends it at the first row that is the same device. For "COM3" with only "ttyS2:" listed, the
  // name search gives -1, the device paths agree, and that row is renamed "COM3:".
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
  // The device descriptions are set by the dialog itself.
  static const WindowTextRules rules{
      "FormPrinterManage", {{"btnClose", "_Close"}, {"lblUsbDevice", ""}, {"lblSerialDevice", ""}}, {}};
  return rules;
}

// The stable names of serial adapters go right after the name their device has now
// (ttyUSB0: and then /dev/serial/by-id/...:), or at the end when that name is not listed.
QStringList serialPortNames(const QStringList &ports, const QList<portio::SerialAdapter> &adapters) {
  // With ports {ttyUSB0:, ttyS0:} and an adapter whose node is /dev/ttyUSB0, the device name is
  // found at 0 and the stable name goes in at 1, giving ttyUSB0:, the stable name, ttyS0:.
  QStringList names = ports;
  for (const portio::SerialAdapter &a : adapters) {
    const QString deviceName = QFileInfo(a.node).fileName() + ":";
    const int at = names.indexOf(deviceName);
    names.insert(at >= 0 ? at + 1 : names.size(), a.stableName + ":");
  }
  return names;
}
}  // namespace

const WindowTextRules &PrinterDialog::textRules() { return manageRules(); }

// Builds the controls and connections once; the choices themselves are filled by PrepareControls
// before each showing. The object names are part of the contract with the text rules, which refer
// to widgets such as "btnClose" by name, so renaming one here means renaming it there.
PrinterDialog::PrinterDialog(AppContext &ctx, QWidget *parent) : QDialog(parent), ctx_(ctx) {
  setObjectName("FormPrinterManage");
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMinimizeButtonHint, true);

  lblPrinterName_ = named<QLabel>(this, "lblPrinterName");
  cmbPrinterName_ = named<QComboBox>(this, "cmbPrinterName");
  gpbPortInformation_ = named<QGroupBox>(this, "gpbPortInformation");
  lblPortType_ = named<QLabel>(gpbPortInformation_, "lblPortType");
  cmbPortType_ = named<QComboBox>(gpbPortInformation_, "cmbPortType");
  // ShowPanel, PortKindChange and PrepareControls compare against these exact texts. USB must stay
  // first, since PrepareControls selects row 0 and then prepares the USB panel for a new entry.
  cmbPortType_->addItems({"USB", "COM", "LPT", "NET"});

  pnlUSB_ = named<QWidget>(gpbPortInformation_, "pnlUSB");
  lblUSB_ = named<QLabel>(pnlUSB_, "lblUSB");
  cmbUsbPrinter_ = named<QComboBox>(pnlUSB_, "cmbUsbPrinter");
  lblUsbDevice_ = named<QLabel>(pnlUSB_, "lblUsbDevice");
  auto *usbColumn = new QVBoxLayout(pnlUSB_);
  usbColumn->addWidget(lblUSB_);
  usbColumn->addWidget(cmbUsbPrinter_);
  usbColumn->addWidget(lblUsbDevice_);
  usbColumn->addStretch();

  pnlSerial_ = named<QWidget>(gpbPortInformation_, "pnlSerial");
  lblSerial_ = named<QLabel>(pnlSerial_, "lblSerial");
  cmbSerialList_ = named<QComboBox>(pnlSerial_, "cmbSerialList");
  lblBaudrate_ = named<QLabel>(pnlSerial_, "lblBaudrate");
  cmbBaudrate_ = named<QComboBox>(pnlSerial_, "cmbBaudrate");
  cmbBaudrate_->addItems(kBaudRates);
  lblSerialDevice_ = named<QLabel>(pnlSerial_, "lblSerialDevice");
  auto *serialGrid = new QGridLayout(pnlSerial_);
  serialGrid->addWidget(lblSerial_, 0, 0);
  serialGrid->addWidget(cmbSerialList_, 0, 1);
  serialGrid->addWidget(lblSerialDevice_, 1, 1);
  serialGrid->addWidget(lblBaudrate_, 2, 0);
  serialGrid->addWidget(cmbBaudrate_, 2, 1);
  for (QLabel *description : {lblUsbDevice_, lblSerialDevice_}) {
    description->setWordWrap(true);
    // By default QLabel guesses whether a text is rich text; a description that comes from a
    // device is shown literally instead.
    description->setTextFormat(Qt::PlainText);
  }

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
  // The panels are later chosen by pointer in ShowPanel, so their order need not match the rows of
  // the kind list. The first one added becomes current, which agrees with the initial "USB" in
  // lastKind_.
  for (QWidget *p : {pnlUSB_, pnlSerial_, pnlParallel_, pnlTCPIP_}) panels_->addWidget(p);
  auto *portGrid = new QGridLayout(gpbPortInformation_);
  portGrid->addWidget(lblPortType_, 0, 0);
  portGrid->addWidget(cmbPortType_, 0, 1);
  portGrid->addLayout(panels_, 1, 0, 1, 2);

  btnConnectTest_ = named<QPushButton>(this, "btnConnectTest");
  btnFindPrinters_ = named<QPushButton>(this, "btnFindPrinters");
  btnOK_ = named<QPushButton>(this, "btnOK");
  btnClose_ = named<QPushButton>(this, "btnClose");
  btnOK_->setDefault(true);
  // Enter confirms the dialog: it does not run the test or the search again once they have
  // taken the focus (Space still presses the focused button).
  btnConnectTest_->setAutoDefault(false);
  btnFindPrinters_->setAutoDefault(false);

  auto *nameRow = new QHBoxLayout;
  nameRow->addWidget(lblPrinterName_);
  nameRow->addWidget(cmbPrinterName_, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(btnConnectTest_);
  buttons->addWidget(btnFindPrinters_);
  buttons->addStretch();
  buttons->addWidget(btnOK_);
  buttons->addWidget(btnClose_);
  auto *main = new QVBoxLayout;
  main->addLayout(nameRow);
  main->addWidget(gpbPortInformation_);
  main->addLayout(buttons);
  SetWindowLayout(this, main, {385, 277});

  // The signal is activated, not currentIndexChanged, so it fires only for the user's own choice.
  // PrepareControls and UseFoundPrinter set the kind from code and would otherwise have their
  // values replaced by the defaults of PortKindChange.
  connect(cmbPortType_, &QComboBox::activated, this, [this](int) { PortKindChange(cmbPortType_->currentText()); });
  connect(btnConnectTest_, &QPushButton::clicked, this, &PrinterDialog::btnConnectTestClick);
  connect(btnFindPrinters_, &QPushButton::clicked, this, &PrinterDialog::btnFindPrintersClick);
  connect(cmbUsbPrinter_, &QComboBox::currentIndexChanged, this, &PrinterDialog::DescribeChosenDevices);
  connect(cmbSerialList_, &QComboBox::currentIndexChanged, this, &PrinterDialog::DescribeChosenDevices);
  // The lists follow devices as they come and go while the dialog is open.
  connect(ctx_.services.ports, &PortEnumerator::devicesChanged, this, [this] {
    // A hidden dialog has nothing to keep up to date, as its lists are filled again when it is
    // next prepared.
    if (isVisible()) RefreshDeviceLists();
  });
  connect(btnOK_, &QPushButton::clicked, this, &PrinterDialog::btnOKClick);
  connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
}

void PrinterDialog::PrepareAdd() {
  mode_ = Mode::Add;
  entryIndex_ = -1;
  entry_ = {};
  PrepareControls();
}

// entryIndex is the zero-based position in the printer list. It is the line btnOKClick replaces
// and the one ConfirmNotListed leaves out of its search, so the list must not be reordered between
// this call and OK.
void PrinterDialog::PrepareModify(int entryIndex, const PrinterEntry &entry) {
  mode_ = Mode::Modify;
  entryIndex_ = entryIndex;
  entry_ = entry;
  PrepareControls();
}

// Texts and font are applied at each showing, so a language chosen since the last one takes effect
// although the dialog is not built anew.
void PrinterDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  ApplyWindowTexts(this, manageRules(), ctx_.language);
  ApplyFormFont(this, ctx_.language.font(), ctx_.messages());
  setWindowIcon(QIcon(ctx_.IconsFolder + "icon.ico"));
}

// Resets everything an earlier showing may have left, then either sets the defaults for a new
// entry or copies the stored entry into the controls. ok_ starts false and becomes true only after
// a successful write, so closing the dialog in another way reports no change.
void PrinterDialog::PrepareControls() {
  ok_ = false;
  replacedObject_ = false;
  cmbPrinterName_->clear();
  cmbPrinterName_->addItems(ctx_.CompanyPrinterNames);
  cmbPrinterName_->setCurrentIndex(cmbPrinterName_->count() > 0 ? 0 : -1);
  cmbPortType_->setCurrentIndex(0);
  // The device lists are emptied before PortKindChange("USB") runs, because it keeps whatever text
  // the USB list shows; a leftover from the last showing would be carried into the new entry.
  cmbUsbPrinter_->clear();
  cmbSerialList_->clear();
  cmbParallel_->clear();
  // Refilled rather than just reset, since modifying an entry with an unlisted rate adds that rate
  // to the list. No rate is selected until a serial port is.
  cmbBaudrate_->clear();
  cmbBaudrate_->addItems(kBaudRates);
  cmbBaudrate_->setCurrentIndex(-1);
  txtIPAddress_->clear();

  if (mode_ == Mode::Add) {
    PortKindChange("USB");
    return;
  }
  // Runs for each port kind, so the USB list is ready if the user switches to it; only a USB entry
  // passes a port to keep.
  FillUsbList(entry_.portKind.compare("USB", Qt::CaseInsensitive) == 0 ? entry_.portString : QString());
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
  // ShowPanel and not PortKindChange, which would put the default rate or address over the values
  // of the entry.
  ShowPanel(kind);
  DescribeChosenDevices();
  if (kind == "COM") {
    const QStringList pieces = SplitText(entry_.portString, ',');
    FillSerialList(pieces.value(0));
    const QString second = pieces.value(1);
    // The rate is whatever follows the first underscore of the second piece: "x_9600" gives
    // "9600". Without an underscore the rate stays empty and is taken from the parsed port below.
    const int underscore = second.indexOf('_');
    QString rate = underscore >= 0 ? second.mid(underscore + 1) : QString();
    const portio::PortSpec port = portio::parsePortString(entry_.portString);
    if (rate.isEmpty() && port.kind == portio::PortSpec::Serial) rate = QString::number(port.baud);  // "COM3": the rate it opens at
    // An unlisted rate is added first, because selectIgnoringCase falls back to row 0. A rate of
    // 14400 would otherwise turn into 4800 and be saved so on OK.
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

// Records the kind for the connection test and RefreshDeviceLists, which read lastKind_. Texts
// other than COM, LPT and NET show the USB panel.
void PrinterDialog::ShowPanel(const QString &kind) {
  lastKind_ = kind;
  QWidget *panel = kind == "COM" ? pnlSerial_ : kind == "LPT" ? pnlParallel_ : kind == "NET" ? pnlTCPIP_ : pnlUSB_;
  panels_->setCurrentWidget(panel);
}

// Fills the panel with starting values for a kind the user has just chosen. USB keeps its earlier
// choice, while the serial and parallel ports return to the first one listed and the address to
// its default, even if another had been typed.
void PrinterDialog::PortKindChange(const QString &kind) {
  ShowPanel(kind);
  if (kind == "USB") {
    FillUsbList(cmbUsbPrinter_->currentText());
  } else if (kind == "COM") {
    FillSerialList(QString());
    // Comes after the fill because the default rate is set only when there is a port to use it
    // with.
    if (cmbSerialList_->count() > 0) cmbBaudrate_->setCurrentIndex(cmbBaudrate_->findText(kDefaultBaudRate));
  } else if (kind == "LPT") {
    cmbParallel_->clear();
    cmbParallel_->addItems(ctx_.services.ports->ports("LPT"));
    if (cmbParallel_->count() > 0) cmbParallel_->setCurrentIndex(0);
  } else if (kind == "NET") {
    txtIPAddress_->setText("192.168.0.33");
  }
}

QString PrinterDialog::SelectedPortKind() const { return cmbPortType_->currentText(); }

QString PrinterDialog::PortStringFromControls(const QString &kind) const {
  return portio::buildPortString({kind, cmbSerialList_->currentText(), cmbBaudrate_->currentText(),
                                  cmbParallel_->currentText(), txtIPAddress_->text(), cmbUsbPrinter_->currentText()});
}

void PrinterDialog::btnConnectTestClick() {
  const QString portString = PortStringFromControls(lastKind_);
  CurrentPrinter candidate;
  candidate.PrinterName = cmbPrinterName_->currentText().trimmed();
  candidate.SdkModel = ctx_.SdkModelFor(candidate.PrinterName);
  candidate.PortString = portString;
  // Set before the exchange starts, so it is true even when creating the object fails. The test
  // uses a candidate built from the controls and leaves ctx_.current alone.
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

// Checks the characters, then asks about duplicates, then writes. Each refusal returns before
// accept, leaving the dialog open with the user's input.
void PrinterDialog::btnOKClick() {
  const QString kind = cmbPortType_->currentText();
  const PrinterEntry entry{cmbPrinterName_->currentText(), kind, PortStringFromControls(kind)};
  // A pasted line break would add printers to the list, a "|" would shift its fields.
  if (const auto bad = FindPrinterEntryUnsafeChar(entry)) {
    ctx_.ShowError(ctx_.LangText("FormPrinterManage_MSGBadCharacter").arg(DescribeChar(bad->code)));
    if (kind == "NET") txtIPAddress_->setFocus();
    return;
  }
  if (!ConfirmNotListed(entry)) return;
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

void PrinterDialog::FillUsbList(const QString &keep) {
  // Clearing and refilling would emit an index change for passing states; the signals are held
  // back and DescribeChosenDevices is called once at the end, when the final row is selected.
  const QSignalBlocker quiet(cmbUsbPrinter_);
  cmbUsbPrinter_->clear();
  usbPrinters_.clear();
  cmbUsbPrinter_->addItem("USB");  // whichever is first, as lists made before kept it
  for (const portio::UsbPrinter &p : ctx_.services.ports->usbPrinters()) {
    const QString port = p.portString();
    // The port string is both the list text and the key of usbPrinters_, so a printer without one,
    // or a second with the same one, gets no row.
    if (port.isEmpty() || usbPrinters_.contains(port)) continue;
    usbPrinters_.insert(port, p);
    cmbUsbPrinter_->addItem(port);
  }
  int index = keep.compare("USB", Qt::CaseInsensitive) == 0 ? 0 : cmbUsbPrinter_->findText(keep, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index < 0 && !keep.isEmpty()) {  // an entry's printer that is not attached now stays the entry's
    cmbUsbPrinter_->addItem(keep);
    index = cmbUsbPrinter_->count() - 1;
  }
  // An empty keep finds no row and gives -1, which becomes 0, the general "USB" row.
  cmbUsbPrinter_->setCurrentIndex(std::max(index, 0));
  DescribeChosenDevices();
}

void PrinterDialog::FillSerialList(const QString &keep) {
  const QSignalBlocker quiet(cmbSerialList_);
  cmbSerialList_->clear();
  cmbSerialList_->addItems(serialPortNames(ctx_.services.ports->ports("COM"), ctx_.services.ports->serialAdapters()));
  selectEntryPort(cmbSerialList_, "COM", keep);
  DescribeChosenDevices();
}

void PrinterDialog::RefreshDeviceLists() {
  FillUsbList(cmbUsbPrinter_->currentText());
  // The port on screen is the user's choice; a list out of sight is filled afresh.
  const bool serialShown = lastKind_ == "COM";
  // Nothing is selected when the list was empty until now, so the first port to appear is chosen
  // together with the default rate. Otherwise the shown port is kept, and selectEntryPort puts it
  // back if its device has gone.
  if (serialShown && cmbSerialList_->currentIndex() < 0) PortKindChange("COM");  // the first port, as choosing the kind does
  else FillSerialList(serialShown ? portio::WithoutListColon(cmbSerialList_->currentText()) : QString());
  const QString parallel = lastKind_ == "LPT" ? portio::WithoutListColon(cmbParallel_->currentText()) : QString();
  const QSignalBlocker quiet(cmbParallel_);
  cmbParallel_->clear();
  cmbParallel_->addItems(ctx_.services.ports->ports("LPT"));
  selectEntryPort(cmbParallel_, "LPT", parallel);
}

void PrinterDialog::DescribeChosenDevices() {
  const QString usb = cmbUsbPrinter_->currentText();
  if (usb.isEmpty() || usb == "USB") lblUsbDevice_->setText(ctx_.LangText("FormPrinterManage_UsbFirst"));
  else if (usbPrinters_.contains(usb)) lblUsbDevice_->setText(UsbPrinterText(ctx_, usbPrinters_.value(usb)));
  else lblUsbDevice_->setText(ctx_.LangText("FormPrinterManage_NotAttached"));

  QString serial;
  if (cmbSerialList_->currentIndex() >= 0) {
    const QString device = portio::PortDevicePath("COM", cmbSerialList_->currentText());
    // canonicalFilePath follows a stable /dev/serial/by-id name to the node it points to now, and
    // is empty when the file does not exist.
    if (ctx_.services.ports->attached(portio::WithoutListColon(cmbSerialList_->currentText())) == false)
      serial = ctx_.LangText("FormPrinterManage_NotAttached");
    else
      serial = SerialDeviceText(ctx_, ctx_.services.ports->serialIdentity(device), QFileInfo(device).canonicalFilePath());
  }
  lblSerialDevice_->setText(serial);
  lblSerialDevice_->setVisible(!serial.isEmpty());
}

// Expects a port string of the form the kind uses. An unknown kind changes nothing, and an unknown
// model leaves the chosen name as it is.
void PrinterDialog::UseFoundPrinter(const QString &kind, const QString &portString, const QString &model) {
  const int kindIndex = findIgnoringCase(cmbPortType_, kind);
  if (kindIndex < 0) return;
  cmbPortType_->setCurrentIndex(kindIndex);
  // Selecting the kind from code does not emit activated, so the panel has to be switched by hand.
  ShowPanel(kind);
  if (kind == "USB") {
    FillUsbList(portString);
  } else if (kind == "COM") {
    FillSerialList(portio::WithoutListColon(SplitText(portString, ',').value(0)));
    // Only the port name is taken from the string; a rate already chosen stays.
    if (cmbBaudrate_->currentIndex() < 0) cmbBaudrate_->setCurrentIndex(cmbBaudrate_->findText(kDefaultBaudRate));
  } else if (kind == "NET") {
    txtIPAddress_->setText(portString.mid(QStringLiteral("NET,").size()));
  }
  const int modelIndex = model.isEmpty() ? -1 : findIgnoringCase(cmbPrinterName_, model);
  if (modelIndex >= 0) cmbPrinterName_->setCurrentIndex(modelIndex);
}

void PrinterDialog::btnFindPrintersClick() {
  FindPrintersDialog finder(ctx_, this);
  if (finder.exec() != QDialog::Accepted) return;
  if (const auto chosen = finder.choice()) UseFoundPrinter(chosen->kind, chosen->portString, chosen->model);
}

bool PrinterDialog::ConfirmNotListed(const PrinterEntry &entry) {
  const QList<PrinterEntry> entries = ctx_.printerList().loadEntries(QString()).entries;
  QList<int> same = EntriesForPrinter(entries, entry.portString);
  // An entry being modified always reaches its own printer, so its own line must not count as a
  // duplicate.
  if (mode_ == Mode::Modify) same.removeAll(entryIndex_);
  if (same.isEmpty()) return true;
  const int first = same.first();
  // Positions count from 0 but the message counts from 1: position 2 is shown as 3.
  return ctx_.Confirm(ctx_.LangText("FormPrinterManage_MSGAlreadyListed").arg(first + 1).arg(entries[first].name));
}
