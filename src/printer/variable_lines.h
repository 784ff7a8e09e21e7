#pragma once
// Named printer variables carried in short text lines: ESC FS "& V1 ", a keyword, double-quoted
// names and values, CR LF, in the system ANSI code page. Also the command-set probe and the
// firmware version query that decide which code path a printer gets.
#include "base/control_chars.h"
#include "link/command_set.h"
#include "base/outcome.h"

#include <QByteArray>
#include <QList>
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
// The port must be open already. The value, or NoAnswer ("_Err_ReadData") when nothing came, or
// BadAnswer ("_Err_ReplyDoubtful") when the reply is already known to belong elsewhere. A value
// is still provisional: bytes that arrive after it can show it cut or late. Callers that show or
// keep values ask through VariableQuestions, which confirms them when the exchange ends.
Result<QString> GdsGetVal(PrinterLink &link, const QString &name);

// What one question of a VariableQuestions came to.
struct VariableAnswer {
  enum class State {
    Read,       // the printer's value
    NoAnswer,   // nothing usable came (or the write failed)
    Doubtful,   // bytes seen after it, or the line still talking before it: another reply's bytes
    WrongShape, // the caller found that it is no value of this variable (see Refuse)
    NotAsked,   // the exchange stopped first: the line would not go quiet, its time was up, or a cancel
  };
  State state = State::NotAsked;
  QString value;  // Read: the value; Doubtful or WrongShape: what came (may be empty)
  bool read() const { return state == State::Read; }
  std::optional<QString> ifRead() const { return read() ? std::optional<QString>(value) : std::nullopt; }
};
// The language key that says why an answer is not read ("_Err_ReadData", "_Err_ReplyDoubtful" ...).
QString NotReadKey(VariableAnswer::State state);
// The answer as a result: its value, or a failure that names the variable and says why.
Result<QString> AnswerResult(const VariableAnswer &answer, const QString &name);

// The variables asked in one exchange, on an open port. Getval replies carry no request id, so
// each answer stays provisional until finish(): by then every reply has been followed by the
// next request (whose drain would have found the rest of a cut or late reply) or by the quiet
// check that ends the exchange. A line that will not go quiet, or an exchange that has run
// longer than 1.5 times the read deadlines of the questions it planned, asks nothing more.
class VariableQuestions {
 public:
  // `planned`: how many questions the exchange means to ask, for its time limit.
  VariableQuestions(PrinterLink &link, int planned);
  // Asks the variable now; the index of its answer.
  int ask(const QString &name);
  // The quiet check after the last question; the answers are final afterwards.
  void finish();
  const VariableAnswer &answer(int index) const { return answers_[index].answer; }
  // A read answer that does not have the variable's shape becomes WrongShape (keeping what came).
  void refuse(int index);
  // True once a question was not asked.
  bool stopped() const { return stopped_; }

 private:
  struct Asked {
    VariableAnswer answer;
    quint64 reply = 0;
  };
  PrinterLink &link_;
  qint64 deadlineMs_ = 0;  // on the steady clock, in ms; 0: no limit known
  bool stopped_ = false;
  QList<Asked> answers_;
};
// The port must be open already; it is neither opened nor closed. A probed printer that says
// nothing is taken as ESC, as the printers' own firmware expects.
CommandSet DetectProtocolKind(PrinterLink &link);
// The same question, with nothing when the printer did not answer (or the link was cancelled).
std::optional<CommandSet> AskProtocolKind(PrinterLink &link);
// The variable "ppl" alone, whatever the model lists say: the command set of the language it
// names, or nothing when the printer answered no language word (it knows no named variables).
std::optional<CommandSet> AskLanguageVariable(PrinterLink &link);
// The command-set probe alone (ESC ESC BS, one answer byte), whatever the printer's model lists
// say: nothing when the printer did not answer.
std::optional<CommandSet> ProbeCommandSet(PrinterLink &link);
// Opens and closes the port itself; a port that does not open is a failure that reads
// "code:text". A missing or short version reply is false.
Result<bool> IsFirmwareAtLeast(PrinterLink &link, const QString &version);
