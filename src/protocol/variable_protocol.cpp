/*
 * Builds the quoted text lines for named printer variables, sends them over a link and makes sense
 * of the answers. The line builders share one checked routine; an argument it refuses comes back
 * as an empty optional, which the sending functions turn into a failure before touching the port.
 * The "do" operations open the port themselves, while reading or setting a value relies on the
 * caller having opened it. The command set comes from the "ppl" variable for printers in "GDS" and
 * from a one-byte probe for the others.
 */
#include "protocol/variable_protocol.h"

#include "app/ansi_codepage.h"
#include "link/printer_link.h"
#include "protocol/esc_commands.h"
#include "protocol/tspl_commands.h"

#include <QStringList>
#include <algorithm>
#include <array>

namespace {
constexpr int kGetValWaitMs = 50;
// The most a reply read asks for; it must not exceed the buffer size below.
constexpr int kGetValCapacity = 128;
constexpr int kGetValBufferSize = 256;
constexpr int kProbeWaitMs = 100;
constexpr int kVersionWaitMs = 100;

const QString kPrefix = QString(QChar(0x1B)) + QChar(0x1C) + QStringLiteral("& V1 ");

QString quoted(const QString &text) { return '"' + text + '"'; }

std::optional<QByteArray> buildLine(const QString &keyword, const QStringList &fields) {
  QStringList parts;
  for (const QString &f : fields) {
    // Fields are quoted without any escaping, so one unsafe field refuses the whole line. A safe
    // name such as graph_sensor gives the prefix, then do "graph_sensor" and CR LF.
    if (!IsLineSafe(f)) return std::nullopt;
    parts << quoted(f);
  }
  return ansi::encode(kPrefix + keyword + ' ' + parts.join(' ') + QStringLiteral("\r\n"));
}

// Works on A to Z alone, so "TSC" becomes "tsc" while an accented capital stays as it is;
// QString's own lower-casing would change that too.
QString lowerAsciiLetters(QString text) {
  for (QChar &c : text)
    if (c >= 'A' && c <= 'Z') c = QChar(c.unicode() + ('a' - 'A'));
  return text;
}
}  // namespace

std::optional<UnsafeChar> FindLineUnsafeChar(const QString &text) { return FindUnsafeChar(text, QStringLiteral("\"")); }

bool IsLineSafe(const QString &text) { return !FindLineUnsafeChar(text); }

std::optional<QByteArray> BuildDoLine(const QString &name) { return buildLine("do", {name}); }
std::optional<QByteArray> BuildDoArgLine(const QString &name, const QString &argument) {
  return buildLine("do", {name, argument});
}
std::optional<QByteArray> BuildDoItemLine(const QString &name, const QString &kind, const QString &item) {
  return buildLine("do", {name, kind, item});
}
std::optional<QByteArray> BuildSetValLine(const QString &name, const QString &value) {
  return buildLine("setval", {name, lowerAsciiLetters(value)});
}
std::optional<QByteArray> BuildSetValRawLine(const QString &name, const QString &value) {
  return buildLine("setval", {name, value});
}
std::optional<QByteArray> BuildGetValLine(const QString &name) { return buildLine("getval", {name}); }

std::optional<QString> GetValReplyText(const uint8_t *buffer, int received, int capacity, int readResult) {
  if (readResult != 0 || received <= 0) return std::nullopt;
  // The reported count is held to the capacity so that the loop cannot run past it. A reply made
  // only of NUL bytes still counts as an answer and gives an empty text.
  const int n = std::clamp(received, 0, capacity);
  QByteArray bytes;
  for (int i = 0; i < n; ++i)
    if (buffer[i] != 0) bytes.append(static_cast<char>(buffer[i]));
  return ansi::latin1(bytes);
}

CommandSet ProtocolKindFromLanguage(const QString &ppl) {
  // The comparison ignores case, so "tsc" matches as well; an empty text falls to the ZPL side.
  return ppl.toUpper() == QLatin1String("TSC") ? CommandSet::Tspl : CommandSet::Zpl;
}

bool FirmwareAtLeast(const uint8_t *reply, int received, const QString &version) {
  if (received < 3) return false;
  const QStringList texts = version.split('.');
  // Parts left out of the version count as 0, so "2" means 2.0.0; parts after the third are
  // ignored.
  std::array<unsigned, 3> wanted{0, 0, 0};
  for (int i = 0; i < texts.size() && i < 3; ++i) {
    bool ok = false;
    wanted[static_cast<size_t>(i)] = texts[i].toUInt(&ok, 10);
    if (!ok) return false;
  }
  for (size_t i = 0; i < 3; ++i) {
    // The first part that differs decides. A reply of 1, 10, 0 against "1.9.5" is true because 10
    // exceeds 9, and the last part is not compared.
    if (reply[i] != wanted[i]) return reply[i] > wanted[i];
  }
  return true;
}

namespace {
Failure lineShapeFailure() { return Failure::of(Failure::Cause::Invalid, "_Err_LineShape"); }

Status sendLine(PrinterLink &link, const QByteArray &line) {
  if (link.cancelled()) return CancelledFailure();
  const int r = link.session().PortWrite(line);
  if (r != 0) return WriteFailure(r);
  return Done{};
}

Status openAndSend(PrinterLink &link, const std::optional<QByteArray> &line) {
  // The line is checked before the port is opened, so a refused text causes no traffic at all.
  if (!line) return lineShapeFailure();
  if (link.cancelled()) return CancelledFailure();
  const int open = link.session().PortOpenWithReport();
  if (open != 0) return OpenFailure(open);
  return sendLine(link, *line);
}
}  // namespace

Status GdsDo(PrinterLink &link, const QString &name) {
  const auto line = BuildDoLine(name);
  // Returning here keeps a refused line away from the PrinterDestroy call below, which would
  // otherwise run for it.
  if (!line) return lineShapeFailure();
  Status sent = openAndSend(link, line);
  // Skipped only for an Unreachable failure; any other outcome, success or not, releases the
  // printer object.
  if (sent.ok() || sent.failure().cause != Failure::Cause::Unreachable) link.session().PrinterDestroy();
  return sent;
}

Status GdsDoArg(PrinterLink &link, const QString &name, const QString &argument) {
  return openAndSend(link, BuildDoArgLine(name, argument));
}

Status GdsDoItem(PrinterLink &link, const QString &name, const QString &kind, const QString &item) {
  return openAndSend(link, BuildDoItemLine(name, kind, item));
}

Status GdsSetVal(PrinterLink &link, const QString &name, const QString &value) {
  const auto line = BuildSetValLine(name, value);
  return line ? sendLine(link, *line) : Status(lineShapeFailure());
}

Status GdsSetValRaw(PrinterLink &link, const QString &name, const QString &value) {
  const auto line = BuildSetValRawLine(name, value);
  return line ? sendLine(link, *line) : Status(lineShapeFailure());
}

Result<QString> GdsGetVal(PrinterLink &link, const QString &name) {
  const auto line = BuildGetValLine(name);
  if (!line) return lineShapeFailure();
  const Status sent = sendLine(link, *line);
  // Cancellation must stop here, before the wait and the read; a write failure does not.
  if (sent.cancelled()) return sent.failure();
  // A failed write is only noted: the read below then normally finds nothing.
  link.wait(kGetValWaitMs);
  if (link.cancelled()) return CancelledFailure();
  std::array<uint8_t, kGetValBufferSize> buffer{};
  int received = 0;
  const int r = link.session().PortReadUntilEnd(buffer.data(), kGetValCapacity, 0, &received);
  const auto text = GetValReplyText(buffer.data(), received, kGetValCapacity, r);
  // Also taken when the read itself succeeded but brought no bytes; the variable's name goes along
  // as detail.
  if (!text) return ReadFailure(r).withDetail(name);
  return *text;
}

std::optional<CommandSet> AskProtocolKind(PrinterLink &link) {
  if (link.in("GDS")) {
    const Result<QString> ppl = GdsGetVal(link, "ppl");
    if (!ppl.ok()) return std::nullopt;
    return ProtocolKindFromLanguage(ppl.value());
  }
  return ProbeCommandSet(link);
}

std::optional<CommandSet> ProbeCommandSet(PrinterLink &link) {
  if (link.cancelled()) return std::nullopt;
  link.session().PortWrite(esc::kProbe);
  link.wait(kProbeWaitMs);
  uint8_t answer = 0;
  int received = 0;
  const int r = link.session().PortRead(&answer, 1, &received);
  // The result of the probe's write is not looked at: only a byte that was actually read counts as
  // an answer.
  if (r != 0 || received < 1) return std::nullopt;
  return CommandSetFromNumber(answer);
}

CommandSet DetectProtocolKind(PrinterLink &link) {
  // A cancelled probe has learned nothing, so the set the link already has is kept instead of the
  // fallback for a silent printer.
  if (!link.in("GDS") && link.cancelled()) return link.commandSet();
  if (const auto kind = AskProtocolKind(link)) return *kind;
  // For a "GDS" printer the empty language text gives the ZPL set; a probed printer gets the set
  // numbered 0.
  return link.in("GDS") ? ProtocolKindFromLanguage(QString()) : CommandSetFromNumber(0);
}

Result<bool> IsFirmwareAtLeast(PrinterLink &link, const QString &version) {
  if (link.cancelled()) return CancelledFailure();
  Session &session = link.session();
  const int openResult = session.PortOpen(link.printer().PortString);
  if (openResult != 0 && openResult != Session::kAlreadyOpen)
    return Failure::of(Failure::Cause::Unreachable, "_Err_OpenPort", openResult, Failure::Shape::CodeColonText);
  session.PortWrite(tspl::kGetVersion);
  link.wait(kVersionWaitMs);
  std::array<uint8_t, 3> reply{};
  int received = 0;
  const int r = session.PortRead(reply.data(), 3, &received);
  session.PortClose();
  // Tested after the port is closed, so that cancelling during the wait neither leaves it open nor
  // passes for an old firmware.
  if (link.cancelled()) return CancelledFailure();
  return r == 0 && FirmwareAtLeast(reply.data(), std::min(received, 3), version);
}
