#pragma once
// Named printer variables carried in short text lines: ESC FS "& V1 ", a keyword, double-quoted
// names and values, CR LF, in the system ANSI code page. Also the command-set probe and the
// firmware version query that decide which code path a printer gets.
#include "app/control_chars.h"
#include "link/command_set.h"
#include "link/outcome.h"

#include <QByteArray>
#include <QString>
#include <optional>

class PrinterLink;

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
// character per byte. No value when the read failed or nothing at all came back: an unanswered
// variable is not an empty one.
std::optional<QString> GetValReplyText(const uint8_t *buffer, int received, int capacity, int readResult);

// TSPL for a printer whose command language ("ppl") is TSPL, the ZPL-style set for any other or none.
CommandSet ProtocolKindFromLanguage(const QString &ppl);

// Whether the version bytes (major, minor, patch) are at least the dotted decimal version.
// A reply of fewer than three bytes, or a version text that is not decimal, gives false.
bool FirmwareAtLeast(const uint8_t *reply, int received, const QString &version);

// The operations on the printer of a link. A line whose text is not line-safe is refused
// (Invalid, "_Err_LineShape") before anything is sent; a cancelled link sends nothing more.
//
// Open the port themselves. GdsDo then closes it and releases the printer object; GdsDoArg and
// GdsDoItem leave it open, for an answer to read or more lines to send.
Status GdsDo(PrinterLink &link, const QString &name);
Status GdsDoArg(PrinterLink &link, const QString &name, const QString &argument);
Status GdsDoItem(PrinterLink &link, const QString &name, const QString &kind, const QString &item);
// The port must be open already. No answer is read.
Status GdsSetVal(PrinterLink &link, const QString &name, const QString &value);
Status GdsSetValRaw(PrinterLink &link, const QString &name, const QString &value);
// The port must be open already. The value, or NoAnswer ("_Err_ReadData") when nothing came.
Result<QString> GdsGetVal(PrinterLink &link, const QString &name);
// The port must be open already; it is neither opened nor closed. A probed printer that says
// nothing is taken as ESC, as the printers' own firmware expects.
CommandSet DetectProtocolKind(PrinterLink &link);
// The same question, with nothing when the printer did not answer (or the link was cancelled).
std::optional<CommandSet> AskProtocolKind(PrinterLink &link);
// The command-set probe alone (ESC ESC BS, one answer byte), whatever the printer's model lists
// say: nothing when the printer did not answer.
std::optional<CommandSet> ProbeCommandSet(PrinterLink &link);
// Opens and closes the port itself; a port that does not open is a failure that reads
// "code:text". A missing or short version reply is false.
Result<bool> IsFirmwareAtLeast(PrinterLink &link, const QString &version);
