#include "ops/printer_queries.h"

#include "base/ansi_codepage.h"
#include "link/printer_link.h"
#include "ops/printer_functions.h"
#include "printer/tspl.h"
#include "printer/variable_lines.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

namespace {
constexpr int kJourneyWaitMs = 600;
constexpr int kVersionWaitMs = 100;

// A fixed-length reply to one of the ZZZ queries, with the reply it came from.
struct QueryReply {
  QByteArray bytes;
  Session::ReplyId reply = 0;
};

// Writes a query and reads up to `wanted` bytes of its reply after the printer's wait. The
// write's result is not looked at: a failed write shows as a missing reply. Fewer bytes than
// wanted leave the rest possibly on its way: the line is let go quiet before the next request.
QueryReply Ask(PrinterLink &link, const QByteArray &command, int waitMs, int wanted) {
  Session &session = link.session();
  session.PortWrite(command);
  link.wait(waitMs);
  std::array<uint8_t, 4> buffer{};
  wanted = std::clamp(wanted, 0, static_cast<int>(buffer.size()));
  int received = 0;
  if (session.PortRead(buffer.data(), wanted, &received) != 0) received = 0;
  received = std::clamp(received, 0, wanted);
  if (received < wanted) session.PortReplyCut();
  return {QByteArray(reinterpret_cast<const char *>(buffer.data()), received), session.lastReplyId()};
}

// The three answers of a variable-protocol printer, each only when it has its shape.
void AskVariables(PrinterLink &link, PrinterInfo *info) {
  VariableQuestions questions(link, 3);
  const int serial = questions.ask("serial_no");
  const int length = questions.ask("mileage_reset");
  const int version = questions.ask("version");
  questions.finish();
  auto shaped = [&](int index, bool (*fits)(const QString &)) -> std::optional<QString> {
    if (questions.answer(index).read() && !fits(questions.answer(index).value)) questions.refuse(index);
    return questions.answer(index).ifRead();
  };
  info->serial = shaped(serial, diag::IsSerialNumberText).value_or(QString());
  if (const auto value = shaped(length, diag::IsPrintedLengthText)) info->printedLength = diag::FormatVariablePrintedLength(*value);
  info->firmware = shaped(version, diag::IsVersionText);
}

// The version as shown, and the reply it came from.
std::pair<std::optional<QString>, Session::ReplyId> AskFirmware(PrinterLink &link) {
  const QueryReply r = Ask(link, tspl::kGetVersion, kVersionWaitMs, diag::FirmwareReplyLength(link.in("VersionLength4")));
  return {diag::FormatFirmwareVersion(r.bytes), r.reply};
}

// The value, when nothing seen after its reply showed that reply cut or late.
std::optional<QString> IfStands(const Session &session, Session::ReplyId reply, std::optional<QString> value) {
  return session.replyStands(reply) ? value : std::nullopt;
}
}  // namespace

namespace ops {

Result<PrinterInfo> ReadPrinterInfo(PrinterLink &link) {
  if (link.cancelled()) return CancelledFailure();
  Session &session = link.session();
  const int open = link.PortOpenWithReport();
  if (open != 0) return OpenFailure(open);

  PrinterInfo info;
  info.layout = link.in("Orvo_Serial") ? diag::SerialLayout::Orvo : diag::SerialLayout::LastSeven;
  if (link.in("GDS")) {
    AskVariables(link, &info);
  } else {
    std::array<uint8_t, diag::kSerialBufferSize> buffer{};
    std::optional<QString> serial;
    if (session.PrinterGetSerial(buffer.data()) == 0)
      serial = diag::SerialFromSdkBuffer(QByteArray(reinterpret_cast<const char *>(buffer.data()), buffer.size()));
    const Session::ReplyId serialReply = session.lastReplyId();
    std::optional<QString> length;
    Session::ReplyId lengthReply = 0, firmwareReply = 0;
    if (!link.cancelled()) {
      const QueryReply journey = Ask(link, tspl::kGetJourney, kJourneyWaitMs, 4);
      lengthReply = journey.reply;
      length = diag::FormatPrintedLength(journey.bytes, QLocale::system());
    }
    std::optional<QString> firmware;
    if (!link.cancelled()) std::tie(firmware, firmwareReply) = AskFirmware(link);
    session.PortQuietCheck();
    info.serial = IfStands(session, serialReply, serial).value_or(QString());
    info.printedLength = IfStands(session, lengthReply, length);
    info.firmware = IfStands(session, firmwareReply, firmware);
  }
  session.PortClose();
  if (link.cancelled()) return CancelledFailure();
  return info;
}

OpeningOutcome OpenForPrinterInfo(PrinterLink &link) {
  const Result<CommandSet> opened = OpenForFunction(link);
  if (!opened.ok()) return {std::nullopt, opened.failure()};
  if (opened.value() != CommandSet::Esc) return {opened.value(), Done{}};
  ClosePort(link);
  return {opened.value(), Failure::of(Failure::Cause::Refused, "_Err_ProtocolFunction")};
}

Result<PrinterInfo> OpenAndReadPrinterInfo(PrinterLink &link) {
  const OpeningOutcome opening = OpenForPrinterInfo(link);
  if (!opening.status.ok()) return opening.status.failure();
  return ReadPrinterInfo(link);
}

Result<QString> ReadFirmwareVersion(PrinterLink &link) {
  Session &session = link.session();
  const int open = link.PortOpenWithReport();
  if (open != 0) return OpenFailure(open);
  std::optional<QString> version;
  if (link.in("GDS")) {
    VariableQuestions questions(link, 1);
    const int asked = questions.ask("version");
    questions.finish();
    if (questions.answer(asked).read() && diag::IsVersionText(questions.answer(asked).value))
      version = questions.answer(asked).value;
  } else {
    version = AskFirmware(link).first;
    if (!session.PortConfirmLastReply()) version.reset();
  }
  session.PortClose();
  if (link.cancelled()) return CancelledFailure();
  if (!version) return ReadFailure().withDetail("firmware");
  return *version;
}

}  // namespace ops
