#pragma once
// The printer management dialog: adds a printer to the printer list or changes an entry, and
// can test the connection with the settings on screen before they are saved. One instance
// lives as long as the main window; it is prepared afresh at each showing.
#include "base/data_files.h"

#include <QDialog>

class AppContext;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QGroupBox;
class QWidget;
class QStackedLayout;

class T_frmPrinterManage : public QDialog {
  Q_OBJECT
 public:
  enum class Mode { Add, Modify };
  explicit T_frmPrinterManage(AppContext &ctx, QWidget *parent = nullptr);

  void PrepareAdd();
  void PrepareModify(int entryIndex, const PrinterEntry &entry);
  bool isOk() const { return ok_; }
  // True when a connection test replaced the session's printer object during this showing.
  bool replacedPrinterObject() const { return replacedObject_; }
  Mode mode() const { return mode_; }

  // The port string the controls describe for a port kind ("Invalid" for an unknown kind).
  QString PortStringFromControls(const QString &kind) const;
  QString SelectedPortKind() const;

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void PrepareControls();
  void PortKindChange(const QString &kind);
  void ShowPanel(const QString &kind);
  void btnConnectTestClick();
  void btnOKClick();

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
  QComboBox *cmbSerialList_, *cmbBaudrate_, *cmbParallel_;
  QLineEdit *txtIPAddress_;
  QPushButton *btnConnectTest_, *btnOK_, *btnClose_;
};
