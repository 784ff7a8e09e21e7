#pragma once
// The printer information window: asks the selected printer for its serial number (shown, and
// decoded to the production date), its printed length and its firmware version when shown.
#include "ops/printer_queries.h"

#include <QDate>
#include "windows/common/tool_window.h"
#include <functional>

class AppContext;
class QLabel;
class QPushButton;
struct WindowTextRules;

class PrinterInfoWindow : public ToolWindow {
  Q_OBJECT
 public:
  explicit PrinterInfoWindow(AppContext &ctx, QWidget *parent = nullptr);

  static const WindowTextRules &textRules();
  // The computer's date, for the serial layout that carries only the year's last digit.
  void setToday(std::function<QDate()> today) { today_ = std::move(today); }

  // The production date as shown, or the read-error text (or why the serial cannot be read).
  QString GetProduceDate(const PrinterInfo &info) const;

 private:
  void FormShow() override;
  void InitLanguage() override;

  std::function<QDate()> today_ = [] { return QDate::currentDate(); };
  QLabel *lblSerial_, *lblProduceDate_, *lblPrintLength_, *lblFirmwareVer_;
  QLabel *lblSerialV_, *lblProduceDateV_, *lblPrintLengthV_, *lblFirmwareVerV_;
  QPushButton *btnClose_;
};
