#include "protocol/variable_protocol.h"

#include "app/ansi_codepage.h"
#include "app/app_context.h"
#include "app/services.h"

#include <QStringList>
#include <algorithm>
#include <array>

namespace {
constexpr int kGetValWaitMs = 50;
constexpr int kGetValCapacity = 128;
constexpr int kGetValBufferSize = 256;
constexpr int kProbeWaitMs = 100;
constexpr int kVersionWaitMs = 100;

const QString kPrefix = QString(QChar(0x1B)) + QChar(0x1C) + QStringLiteral("& V1 ");

QString quoted(const QString &text) { return '"' + text + '"'; }

std::optional<QByteArray> buildLine(const QString &keyword, const QStringList &fields) {
  QStringList parts;
  for (const QString &f : fields) {
    if (!IsLineSafe(f)) return std::nullopt;
    parts << quoted(f);
  }
  return ansi::encode(kPrefix + keyword + ' ' + parts.join(' ') + QStringLiteral("\r\n"));
}

QString lowerAsciiLetters(QString text) {
  for (QChar &c : text)
    if (c >= 'A' && c <= 'Z') c = QChar(c.unicode() + ('a' - 'A'));
  return text;
}
}  // namespace

bool IsControlChar(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }

QString DescribeChar(char16_t code) {
  static const char *const names[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",
                                        "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                        "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  const QString name = code < 0x20 ? QString::fromLatin1(names[code]) : code == 0x7F ? QStringLiteral("DEL")
                                                                                      : QString(QChar(code));
  return name + QStringLiteral(" (0x") + QString::number(code, 16).toUpper().rightJustified(2, '0') + ')';
}

std::optional<UnsafeChar> FindLineUnsafeChar(const QString &text) {
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i] == '"' || IsControlChar(text[i])) return UnsafeChar{i, text[i].unicode()};
  return std::nullopt;
}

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

QString GetValReplyText(const uint8_t *buffer, int received, int capacity, int readResult) {
  if (readResult != 0) return {};
  const int n = std::clamp(received, 0, capacity);
  QByteArray bytes;
  for (int i = 0; i < n; ++i)
    if (buffer[i] != 0) bytes.append(static_cast<char>(buffer[i]));
  return ansi::latin1(bytes);
}

int ProtocolKindFromLanguage(const QString &ppl) { return ppl.toUpper() == QLatin1String("TSC") ? 1 : 4; }

bool FirmwareAtLeast(const uint8_t *reply, int received, const QString &version) {
  if (received < 3) return false;
  const QStringList texts = version.split('.');
  std::array<unsigned, 3> wanted{0, 0, 0};
  for (int i = 0; i < texts.size() && i < 3; ++i) {
    bool ok = false;
    wanted[static_cast<size_t>(i)] = texts[i].toUInt(&ok, 10);
    if (!ok) return false;
  }
  for (size_t i = 0; i < 3; ++i) {
    if (reply[i] != wanted[i]) return reply[i] > wanted[i];
  }
  return true;
}

bool VariableProtocol::openWithReport() { return ctx_.session.PortOpenWithReport(); }

bool VariableProtocol::send(const std::optional<QByteArray> &line) {
  lastResult_ = ctx_.session.PortWrite(*line);
  return lastResult_ == 0;
}

bool VariableProtocol::GdsDo(const QString &name) {
  const auto line = BuildDoLine(name);
  if (!line || !openWithReport()) return false;
  const bool ok = send(line);
  ctx_.session.PrinterDestroy();
  return ok;
}

bool VariableProtocol::GdsDoArg(const QString &name, const QString &argument) {
  const auto line = BuildDoArgLine(name, argument);
  if (!line || !openWithReport()) return false;
  return send(line);
}

bool VariableProtocol::GdsDoItem(const QString &name, const QString &kind, const QString &item) {
  const auto line = BuildDoItemLine(name, kind, item);
  if (!line || !openWithReport()) return false;
  return send(line);
}

bool VariableProtocol::GdsSetVal(const QString &name, const QString &value) {
  const auto line = BuildSetValLine(name, value);
  return line && send(line);
}

bool VariableProtocol::GdsSetValRaw(const QString &name, const QString &value) {
  const auto line = BuildSetValRawLine(name, value);
  return line && send(line);
}

QString VariableProtocol::GdsGetVal(const QString &name) {
  const auto line = BuildGetValLine(name);
  if (!line) return {};
  send(line);  // a failed write is only recorded: the read below then normally yields nothing
  ctx_.clock().sleep(kGetValWaitMs);
  std::array<uint8_t, kGetValBufferSize> buffer{};
  int received = 0;
  const int r = ctx_.session.PortReadUntilEnd(buffer.data(), kGetValCapacity, 0, &received);
  return GetValReplyText(buffer.data(), received, kGetValCapacity, r);
}

int VariableProtocol::DetectProtocolKind() {
  if (ctx_.InList("GDS")) return ProtocolKindFromLanguage(GdsGetVal("ppl"));
  static const QByteArray probe("\x1B\x1B\x08", 3);
  ctx_.session.PortWrite(probe);
  ctx_.clock().sleep(kProbeWaitMs);
  uint8_t answer = 0;
  int received = 0;
  const int r = ctx_.session.PortRead(&answer, 1, &received);
  return (r == 0 && received >= 1) ? answer : 0;
}

bool VariableProtocol::IsFirmwareAtLeast(const QString &version) {
  Session &session = ctx_.session;
  const int openResult = session.PortOpen(ctx_.current.PortString);
  if (openResult != 0 && openResult != Session::kAlreadyOpen) {
    // Code first, then the text: this box reads the other way round from the usual code errors.
    ctx_.ShowError(QString::number(openResult) + ":" + ctx_.LangText("_Err_OpenPort"));
    return false;
  }
  session.PortWrite(QByteArray("ZZZGETVERSION\r\n"));
  ctx_.clock().sleep(kVersionWaitMs);
  std::array<uint8_t, 3> reply{};
  int received = 0;
  const int r = session.PortRead(reply.data(), 3, &received);
  session.PortClose();
  return r == 0 && FirmwareAtLeast(reply.data(), std::min(received, 3), version);
}
