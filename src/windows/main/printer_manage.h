#pragma once
// The printer management dialog: adds a printer to the printer list or changes an entry, and
// can test the connection with the settings on screen before they are saved. One instance
// lives as long as the main window; it is prepared afresh at each showing.
#include "base/data_files.h"
#include "link/attached_devices.h"

#include <QDialog>
#include <QHash>

class AppContext;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QGroupBox;
class QWidget;
class QStackedLayout;
struct WindowTextRules;

class PrinterDialog : public QDialog {
  Q_OBJECT
 public:
  enum class Mode { Add, Modify };
  explicit PrinterDialog(AppContext &ctx, QWidget *parent = nullptr);
  static const WindowTextRules &textRules();

  void PrepareAdd();
  void PrepareModify(int entryIndex, const PrinterEntry &entry);
  bool isOk() const { return ok_; }
  // True when a connection test replaced the session's printer object during this showing.
  bool replacedPrinterObject() const { return replacedObject_; }
  Mode mode() const { return mode_; }

  // The port string the controls describe for a port kind ("Invalid" for an unknown kind).
  QString PortStringFromControls(const QString &kind) const;
  QString SelectedPortKind() const;

  // Puts a printer found by "Find printers" into the controls: its port kind ("USB", "COM",
  // "NET") and port, and its model where the printer told one the company list knows.
  void UseFoundPrinter(const QString &kind, const QString &portString, const QString &model);

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void PrepareControls();
  void PortKindChange(const QString &kind);
  void ShowPanel(const QString &kind);
  void btnConnectTestClick();
  void btnOKClick();
  void btnFindPrintersClick();
  // The USB printers and serial ports attached now, the choices on screen kept (a chosen device
  // that went stays in its list, said to be not attached).
  void RefreshDeviceLists();
  void FillUsbList(const QString &keep);
  void FillSerialList(const QString &keep);
  void DescribeChosenDevices();
  // True when the entry may be saved: it reaches no printer of another line, or the user
  // confirmed saving it anyway.
  bool ConfirmNotListed(const PrinterEntry &entry);

  AppContext &ctx_;
  Mode mode_ = Mode::Add;
  int entryIndex_ = -1;
  PrinterEntry entry_;
  bool ok_ = false;
  bool replacedObject_ = false;
  QString lastKind_ = "USB";

  QLabel *lblPrinterName_;
  QComboBox *cmbPrinterName_;
  QGroupBox *gpbPortInformation_;
  QLabel *lblPortType_;
  QComboBox *cmbPortType_;
  QStackedLayout *panels_;
  QWidget *pnlUSB_, *pnlSerial_, *pnlParallel_, *pnlTCPIP_;
  QLabel *lblUSB_, *lblSerial_, *lblBaudrate_, *lblParallelList_, *lblIPAddress_;
  QLabel *lblUsbDevice_, *lblSerialDevice_;  // what the chosen device says about itself
  QComboBox *cmbUsbPrinter_, *cmbSerialList_, *cmbBaudrate_, *cmbParallel_;
  QLineEdit *txtIPAddress_;
  QPushButton *btnConnectTest_, *btnFindPrinters_, *btnOK_, *btnClose_;
  // What the devices said at the last look, by the name each list shows.
  QHash<QString, portio::UsbPrinter> usbPrinters_;
  QHash<QString, QString> serialTexts_;
};
