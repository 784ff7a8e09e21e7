#pragma once
// Finding printers: network printers by a bounded sweep of a subnet, each one that answers
// identified by asking it (the command-set probe, whether it answers named variables, its
// serial number). The printer dialog's "Find printers" and `labelctl discover` both run it.
#include "link/command_set.h"
#include "link/network_sweep.h"
#include "base/outcome.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class Clock;
class DeviceFactory;
class ModelLists;
class PrinterLink;
class CancelToken;

// What a printer said about itself when asked.
struct PrinterIdentity {
  std::optional<CommandSet> commandSet;  // nothing when it answered neither the probe nor "ppl"
  bool variableProtocol = false;         // it answers named variables
  QString serial;                        // empty when it gave none
  bool identified() const { return commandSet.has_value() || !serial.isEmpty(); }
};

namespace ops {
// Opens the port of the link's printer, asks the command-set probe; unless the printer speaks
// ESC, asks the variable "ppl" (a printer that answers it with a language name speaks the
// variable protocol, and "ppl" names its command set); then its serial number ("serial_no", or
// the serial query of a printer that answered the probe); then the probe once more; closes the
// port. A printer that answers nothing is not asked anything more: bytes it does not understand
// might come out on its paper. Answers are taken only in their shape (a named command set, a
// word, printable characters) and when the probe answers the same twice: a device that echoes or
// streams bytes is not identified.
Result<PrinterIdentity> IdentifyPrinter(PrinterLink &link);
}  // namespace ops

struct FoundPrinter {
  QString portString;  // "NET,a.b.c.d", with ":port" for another port than 9100
  PrinterIdentity identity;
  std::optional<Failure> failure;  // why it could not be asked
};

struct DiscoveryRequest {
  portio::AddressRange range;
  int port = 9100;
  portio::SweepLimits limits;
  int identifyAtOnce = 16;  // printers asked at the same time, each on a session of its own
  QString sdkModel;         // the printer object's model while its model is not known
};

struct DiscoveryReport {
  QList<FoundPrinter> printers;  // by address
  portio::SweepOutcome sweep;    // timeLimitReached also when asking was cut short by it
};

struct DiscoveryProgress {
  // Called from the sweeping thread.
  std::function<void(int tried, int total)> swept;
  std::function<void(const FoundPrinter &)> found;  // once the printer has been asked
};

// Sweeps the request's range and asks every address that answers. The time limit covers the
// asking too: a printer still to be asked when it runs out is listed with a NoAnswer failure.
// `cancel` stops both; what was found so far is reported.
DiscoveryReport DiscoverPrinters(const DiscoveryRequest &request, DeviceFactory &devices, Clock &clock,
                                 const ModelLists &lists, const CancelToken &cancel,
                                 const DiscoveryProgress &progress = {});

// The port string of a network printer found at `address` on `port`.
QString NetPortString(uint32_t address, int port);
