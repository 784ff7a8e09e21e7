/*
 * Runs the printer queries without any window: an undecodable reply comes back as no value, and
 * the caller chooses the message. Models in the "GDS" list are asked for named variables, the
 * others through Ask() or the SDK serial call. Reading the serial and decoding its date are
 * separate steps, so a caller can use both after one query.
 */
#include "diag/printer_queries.h"

#include "app/ansi_codepage.h"
#include "app/app_context.h"
#include "app/services.h"
#include "protocol/variable_protocol.h"

#include <QLocale>
#include <algorithm>
#include <array>

namespace diag {
namespace {
constexpr int kJourneyWaitMs = 600;
constexpr int kVersionWaitMs = 100;

// Writes a query and reads up to `wanted` bytes of its reply after the printer's wait.
QByteArray Ask(AppContext &ctx, const char *command, int waitMs, int wanted) {
  Session &session = ctx.session;
  session.PortWrite(ansi::encode(QString::fromLatin1(command)));
  ctx.clock().sleep(waitMs);
  std::array<uint8_t, 4> buffer{};
  // Keeps the read inside the four-byte buffer whatever length the caller asks for.
  wanted = std::clamp(wanted, 0, static_cast<int>(buffer.size()));
  int received = 0;
  session.PortRead(buffer.data(), wanted, &received);
  // Limited again, since the reported count becomes the length of the copy.
  received = std::clamp(received, 0, wanted);
  return QByteArray(reinterpret_cast<const char *>(buffer.data()), received);
}
}  // namespace

QString ReadSerialNumber(AppContext &ctx) {
  if (ctx.InList("GDS")) return VariableProtocol(ctx).GdsGetVal("serial_no");
  // Zero-filled, so a buffer left unwritten decodes to an empty serial.
  std::array<uint8_t, kSerialBufferSize> buffer{};
  ctx.session.PrinterGetSerial(buffer.data());
  return SerialFromSdkBuffer(QByteArray(reinterpret_cast<const char *>(buffer.data()), buffer.size()));
}

ProduceDate ProduceDateOf(AppContext &ctx, const QString &serial, const QDate &today) {
  const SerialLayout layout = ctx.InList("Orvo_Serial") ? SerialLayout::Orvo : SerialLayout::LastSeven;
  return GetProduceDate(serial, layout, today);
}

std::optional<QString> ReadPrintedLength(AppContext &ctx) {
  // This path always returns a value, even for an empty variable, which gives just "m".
  if (ctx.InList("GDS")) return FormatVariablePrintedLength(VariableProtocol(ctx).GdsGetVal("mileage_reset"));
  const QByteArray reply = Ask(ctx, kGetJourneyCommand, kJourneyWaitMs, 4);
  return FormatPrintedLength(reply, QLocale::system());
}

std::optional<QString> ReadFirmwareVersion(AppContext &ctx) {
  if (ctx.InList("GDS")) return VariableProtocol(ctx).GdsGetVal("version");
  const QByteArray reply =
      Ask(ctx, kGetVersionCommand, kVersionWaitMs, FirmwareReplyLength(ctx.InList("VersionLength4")));
  return FormatFirmwareVersion(reply);
}

}  // namespace diag
