#include "ops/printer_queries.h"

#include "app/ansi_codepage.h"
#include "link/printer_link.h"
#include "protocol/tspl_commands.h"
#include "protocol/variable_protocol.h"

#include <QLocale>
#include <algorithm>
#include <array>

namespace {
constexpr int kJourneyWaitMs = 600;
constexpr int kVersionWaitMs = 100;

// Writes a query and reads up to `wanted` bytes of its reply after the printer's wait. The
// write's result is not looked at: a failed write shows as a missing reply.
QByteArray Ask(PrinterLink &link, const QByteArray &command, int waitMs, int wanted) {
  Session &session = link.session();
  session.PortWrite(command);
  link.wait(waitMs);
  std::array<uint8_t, 4> buffer{};
  wanted = std::clamp(wanted, 0, static_cast<int>(buffer.size()));
  int received = 0;
  if (session.PortRead(buffer.data(), wanted, &received) != 0) received = 0;
  received = std::clamp(received, 0, wanted);
  return QByteArray(reinterpret_cast<const char *>(buffer.data()), received);
}

// A variable's value to show; a reply with nothing in it counts as no reply, so the window says
// the value could not be read instead of showing a bare unit or an empty version.
std::optional<QString> variable(PrinterLink &link, const char *name) {
  const Result<QString> r = GdsGetVal(link, QString::fromLatin1(name));
  if (!r.ok() || r.value().trimmed().isEmpty()) return std::nullopt;
  return r.value();
}

std::optional<QString> firmware(PrinterLink &link) {
  if (link.in("GDS")) return variable(link, "version");
  return diag::FormatFirmwareVersion(
      Ask(link, tspl::kGetVersion, kVersionWaitMs, diag::FirmwareReplyLength(link.in("VersionLength4"))));
}
}  // namespace

namespace ops {

Result<PrinterInfo> ReadPrinterInfo(PrinterLink &link) {
  if (link.cancelled()) return CancelledFailure();
  Session &session = link.session();
  const int open = session.PortOpenWithReport();
  if (open != 0) return OpenFailure(open);

  PrinterInfo info;
  info.layout = link.in("Orvo_Serial") ? diag::SerialLayout::Orvo : diag::SerialLayout::LastSeven;
  if (link.in("GDS")) {
    info.serial = variable(link, "serial_no").value_or(QString());
    if (const auto length = variable(link, "mileage_reset")) info.printedLength = diag::FormatVariablePrintedLength(*length);
    info.firmware = firmware(link);
  } else {
    std::array<uint8_t, diag::kSerialBufferSize> buffer{};
    if (session.PrinterGetSerial(buffer.data()) == 0)
      info.serial = diag::SerialFromSdkBuffer(QByteArray(reinterpret_cast<const char *>(buffer.data()), buffer.size()));
    if (!link.cancelled())
      info.printedLength = diag::FormatPrintedLength(Ask(link, tspl::kGetJourney, kJourneyWaitMs, 4), QLocale::system());
    if (!link.cancelled()) info.firmware = firmware(link);
  }
  session.PortClose();
  if (link.cancelled()) return CancelledFailure();
  return info;
}

Result<QString> ReadFirmwareVersion(PrinterLink &link) {
  const int open = link.session().PortOpenWithReport();
  if (open != 0) return OpenFailure(open);
  const std::optional<QString> version = firmware(link);
  link.session().PortClose();
  if (link.cancelled()) return CancelledFailure();
  if (!version) return ReadFailure().withDetail("firmware");
  return *version;
}

}  // namespace ops
