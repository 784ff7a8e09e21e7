#pragma once
// Asking the current printer for its identity: serial number (and the production date in
// it), printed length and firmware version. The port must be open. The printer-information
// window and labelctl both ask through here.
#include "diag/printer_info.h"

#include <QDate>
#include <QString>
#include <optional>

class AppContext;

namespace diag {

// Serial number: the SDK query, or "serial_no" for variable-protocol printers.
QString ReadSerialNumber(AppContext &ctx);
// Production date from the serial number, with the model's serial layout.
ProduceDate ProduceDateOf(AppContext &ctx, const QString &serial, const QDate &today);
// Printed length as shown ("37.035 (m)"); "mileage_reset" + "m" for variable-protocol printers.
std::optional<QString> ReadPrintedLength(AppContext &ctx);
// Firmware version as shown ("V 1.2.3"); "version" for variable-protocol printers.
std::optional<QString> ReadFirmwareVersion(AppContext &ctx);

}  // namespace diag
