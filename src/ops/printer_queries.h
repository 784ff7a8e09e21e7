#pragma once
// Asking a printer for its identity: serial number (and with it the production date), printed
// length and firmware version. The information window and labelctl both ask through here.
#include "diag/printer_info.h"
#include "base/outcome.h"
#include "link/command_set.h"
#include "ops/printer_functions.h"

#include <QString>
#include <optional>

class PrinterLink;

struct PrinterInfo {
  QString serial;                        // empty when the printer gave none
  diag::SerialLayout layout = diag::SerialLayout::LastSeven;  // how this model writes the date into the serial
  std::optional<QString> printedLength;  // as shown ("37.035 (m)"); nothing when no reply came
  std::optional<QString> firmware;       // as shown ("V 1.2.3"); nothing when no usable reply came
};

namespace ops {

// Opens the port (an open port counts), asks in the fixed order serial number, printed length,
// firmware version, and closes the port. Variable-protocol printers are asked for "serial_no",
// "mileage_reset" and "version"; the others with the serial query and the two ZZZ commands.
Result<PrinterInfo> ReadPrinterInfo(PrinterLink &link);

// The Printer Information button's opening: the steps every function opens with
// (OpenForFunction), and a printer that speaks ESC refused ("_Err_ProtocolFunction", Refused) with
// its port closed again. The port stays open for ReadPrinterInfo otherwise.
OpeningOutcome OpenForPrinterInfo(PrinterLink &link);

// The whole button as one job (labelctl's info): OpenForPrinterInfo, then ReadPrinterInfo.
Result<PrinterInfo> OpenAndReadPrinterInfo(PrinterLink &link);

// The firmware version alone, as the information window shows it; the port is opened and closed.
Result<QString> ReadFirmwareVersion(PrinterLink &link);

}  // namespace ops
