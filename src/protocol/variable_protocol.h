#pragma once
// Named printer variables carried in short text lines: ESC FS "& V1 ", a keyword, double-quoted
// names and values, CR LF, in the system ANSI code page. Also the command-set probe and the
// firmware version query that decide which code path a printer gets.
#include <QByteArray>
#include <QString>
#include <optional>

class AppContext;

// A control character: below 0x20, or DEL (0x7F). To a printer each is a command of its own.
bool IsControlChar(QChar c);

// A character found where it must not go, and where it is in its text (from 0).
struct UnsafeChar {
  qsizetype position = 0;
  char16_t code = 0;
  bool operator==(const UnsafeChar &) const = default;
};

// The character as a user can recognise it: ESC (0x1B), TAB (0x09), " (0x22), DEL (0x7F).
QString DescribeChar(char16_t code);

// The first character that would change the shape of a variable line: a double quote ends the
// quoted field, CR and LF end the line, and NUL, ESC and the other control characters reach the
// printer as commands (NUL ESC "@" resets it). Windows refuse such input ("_Err_LineShape",
// followed by DescribeChar of the character) before sending.
std::optional<UnsafeChar> FindLineUnsafeChar(const QString &text);
bool IsLineSafe(const QString &text);

// Whole lines as they go on the wire; empty optional when an argument is not line-safe.
std::optional<QByteArray> BuildDoLine(const QString &name);
std::optional<QByteArray> BuildDoArgLine(const QString &name, const QString &argument);
std::optional<QByteArray> BuildDoItemLine(const QString &name, const QString &kind, const QString &item);
// The value with A-Z lower-cased; every other character is kept.
std::optional<QByteArray> BuildSetValLine(const QString &name, const QString &value);
std::optional<QByteArray> BuildSetValRawLine(const QString &name, const QString &value);
std::optional<QByteArray> BuildGetValLine(const QString &name);

// A getval reply: the first `received` bytes (at most `capacity`) without their NUL bytes, one
// character per byte; empty when the read failed.
QString GetValReplyText(const uint8_t *buffer, int received, int capacity, int readResult);

// 1 for a printer whose command language ("ppl") is TSPL, 4 for any other or none.
int ProtocolKindFromLanguage(const QString &ppl);

// Whether the version bytes (major, minor, patch) are at least the dotted decimal version.
// A reply of fewer than three bytes, or a version text that is not decimal, gives false.
bool FirmwareAtLeast(const uint8_t *reply, int received, const QString &version);

// The operations on the session of the current printer. Results: true when the line was
// written and the link reported success; a refused (unsafe) call sends nothing and gives false.
class VariableProtocol {
 public:
  explicit VariableProtocol(AppContext &ctx) : ctx_(ctx) {}

  // Open the port themselves (an error box when it does not open). GdsDo then closes it and
  // releases the printer object; GdsDoArg and GdsDoItem leave it open.
  bool GdsDo(const QString &name);
  bool GdsDoArg(const QString &name, const QString &argument);
  bool GdsDoItem(const QString &name, const QString &kind, const QString &item);
  // The port must be open already.
  bool GdsSetVal(const QString &name, const QString &value);
  bool GdsSetValRaw(const QString &name, const QString &value);
  QString GdsGetVal(const QString &name);
  // The port must be open already; it is neither opened nor closed.
  int DetectProtocolKind();
  // Opens and closes the port itself.
  bool IsFirmwareAtLeast(const QString &version);

  // The link's result of the last line written (0 success); kept across refused calls.
  int lastResult() const { return lastResult_; }

 private:
  bool openWithReport();
  bool send(const std::optional<QByteArray> &line);

  AppContext &ctx_;
  int lastResult_ = 0;
};

// Single calls for callers that need no result code.
inline bool GdsDo(AppContext &ctx, const QString &name) { return VariableProtocol(ctx).GdsDo(name); }
inline bool GdsDoArg(AppContext &ctx, const QString &name, const QString &argument) {
  return VariableProtocol(ctx).GdsDoArg(name, argument);
}
inline bool GdsDoItem(AppContext &ctx, const QString &name, const QString &kind, const QString &item) {
  return VariableProtocol(ctx).GdsDoItem(name, kind, item);
}
inline bool GdsSetVal(AppContext &ctx, const QString &name, const QString &value) {
  return VariableProtocol(ctx).GdsSetVal(name, value);
}
inline bool GdsSetValRaw(AppContext &ctx, const QString &name, const QString &value) {
  return VariableProtocol(ctx).GdsSetValRaw(name, value);
}
inline QString GdsGetVal(AppContext &ctx, const QString &name) { return VariableProtocol(ctx).GdsGetVal(name); }
inline int DetectProtocolKind(AppContext &ctx) { return VariableProtocol(ctx).DetectProtocolKind(); }
inline bool IsFirmwareAtLeast(AppContext &ctx, const QString &version) {
  return VariableProtocol(ctx).IsFirmwareAtLeast(version);
}
