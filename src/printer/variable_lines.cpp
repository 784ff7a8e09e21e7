/*
 * Builds the text lines for named printer variables, sends them, reads the answers, and finds out
 * a printer's command set and firmware level. Each line is built in full before it is sent, so
 * unsafe text is refused before the port is used. GdsGetVal writes, waits and reads for one
 * variable; VariableQuestions runs several of these and settles in finish() which values still
 * stand. Detection goes through the variable "ppl" or a one-byte probe, depending on the model.
 * The calls share the link's session, whose latest reply and quiet state they rely on, so
 * exchanges on one link must not be interleaved.
 */
#include "printer/variable_lines.h"

#include "base/ansi_codepage.h"
#include "link/printer_link.h"
#include "printer/esc.h"
#include "printer/tspl.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <array>
#include <chrono>

namespace {
constexpr int kGetValWaitMs = 50;
// The most bytes one getval read asks for; it must not exceed kGetValBufferSize. The time limit of
// VariableQuestions is worked out from it too.
constexpr int kGetValCapacity = 128;
constexpr int kGetValBufferSize = 256;
constexpr int kProbeWaitMs = 100;
constexpr int kVersionWaitMs = 100;

const QString kPrefix = QString(QChar(0x1B)) + QChar(0x1C) + QStringLiteral("& V1 ");

QString quoted(const QString &text) { return '"' + text + '"'; }

std::optional<QByteArray> buildLine(const QString &keyword, const QStringList &fields) {
  QStringList parts;
  // One unsafe field refuses the whole line. The fields "a" and "b" are each put in quotes and
  // parted by one blank, after the keyword.
  for (const QString &f : fields) {
    if (!IsLineSafe(f)) return std::nullopt;
    parts << quoted(f);
  }
  return ansi::encode(kPrefix + keyword + ' ' + parts.join(' ') + QStringLiteral("\r\n"));
}

QString lowerAsciiLetters(QString text) {
  // Works on ASCII alone, so no locale has a say and accented capitals stay: "ON_É" becomes
  // "on_É".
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
  // Tells silence from an empty value: a reply made up of NUL bytes alone passes here and gives an
  // empty text.
  if (readResult != 0 || received <= 0) return std::nullopt;
  const int n = std::clamp(received, 0, capacity);
  QByteArray bytes;
  // NUL bytes are skipped wherever they stand and do not end the text: "o", NUL, "n" gives "on".
  for (int i = 0; i < n; ++i)
    if (buffer[i] != 0) bytes.append(static_cast<char>(buffer[i]));
  return ansi::latin1(bytes);
}

CommandSet ProtocolKindFromLanguage(const QString &ppl) {
  // Letter case does not matter. An empty name gives the ZPL-style set, which DetectProtocolKind
  // uses as its fallback.
  return ppl.toUpper() == QLatin1String("TSC") ? CommandSet::Tspl : CommandSet::Zpl;
}

bool FirmwareAtLeast(const uint8_t *reply, int received, const QString &version) {
  if (received < 3) return false;
  const QStringList texts = version.split('.');
  // Parts left out of the version text count as 0, and parts after the third are ignored.
  std::array<unsigned, 3> wanted{0, 0, 0};
  for (int i = 0; i < texts.size() && i < 3; ++i) {
    bool ok = false;
    wanted[static_cast<size_t>(i)] = texts[i].toUInt(&ok, 10);
    if (!ok) return false;
  }
  for (size_t i = 0; i < 3; ++i) {
    // The first part that differs decides, compared as numbers: a printer at 2.9.5 is below
    // "2.10", because 9 is less than 10. Equal versions pass.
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
  // The order matters: a refused line or a cancelled link must not open the port. sendLine looks
  // for a cancel once more, since one can come while the port is opening.
  if (!line) return lineShapeFailure();
  if (link.cancelled()) return CancelledFailure();
  const int open = link.PortOpenWithReport();
  if (open != 0) return OpenFailure(open);
  return sendLine(link, *line);
}
}  // namespace

Status GdsDo(PrinterLink &link, const QString &name) {
  const auto line = BuildDoLine(name);
  // Returns before the release below. This failure is Invalid, not Unreachable, so it would
  // otherwise release a printer that this call never opened.
  if (!line) return lineShapeFailure();
  Status sent = openAndSend(link, line);
  // Also runs after a failed send, as long as the cause is not Unreachable.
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
  // Only the value is lower-cased; the name goes out as given. GdsSetValRaw is for values whose
  // case must survive.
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
  // Only a cancel ends the exchange here.
  if (sent.cancelled()) return sent.failure();
  // A failed write is only noted: the read below then normally finds nothing.
  link.wait(kGetValWaitMs);
  if (link.cancelled()) return CancelledFailure();
  std::array<uint8_t, kGetValBufferSize> buffer{};
  int received = 0;
  Session &session = link.session();
  const int r = session.PortReadUntilEnd(buffer.data(), kGetValCapacity, 0, &received);
  const auto text = GetValReplyText(buffer.data(), received, kGetValCapacity, r);
  // Comes before the doubt check, so silence is reported as a read failure and not as a doubtful
  // reply.
  if (!text) return ReadFailure(r).withDetail(name);
  if (!session.replyStands(session.lastReplyId())) return DoubtfulReplyFailure().withDetail(name);
  return *text;
}

namespace {
qint64 steadyMs() {
  // The steady clock does not follow changes to the system time, so these cannot shorten or
  // stretch an exchange's time limit.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

QString NotReadKey(VariableAnswer::State state) {
  switch (state) {
    case VariableAnswer::State::Read: return {};
    case VariableAnswer::State::NoAnswer: return QStringLiteral("_Err_ReadData");
    case VariableAnswer::State::Doubtful: return QStringLiteral("_Err_ReplyDoubtful");
    case VariableAnswer::State::WrongShape: return QStringLiteral("_Err_ReplyShape");
    case VariableAnswer::State::NotAsked: return QStringLiteral("_Err_NotAsked");
  }
  return {};
}

Result<QString> AnswerResult(const VariableAnswer &answer, const QString &name) {
  using State = VariableAnswer::State;
  switch (answer.state) {
    case State::Read: return answer.value;
    case State::NoAnswer: return ReadFailure().withDetail(name);
    // Shares its cause with NoAnswer; the key is what tells a question never sent from one that
    // got silence.
    case State::NotAsked: return Failure::of(Failure::Cause::NoAnswer, NotReadKey(answer.state)).withDetail(name);
    case State::Doubtful:
    case State::WrongShape: break;
  }
  // Both values go into one arg call, so a "%2" inside the name is not taken for a placeholder.
  // With nothing to show, the name stands alone.
  const QString came = answer.value.isEmpty() ? name : QStringLiteral("%1: \"%2\"").arg(name, answer.value);
  return Failure::of(Failure::Cause::BadAnswer, NotReadKey(answer.state)).withDetail(came);
}

VariableQuestions::VariableQuestions(PrinterLink &link, int planned) : link_(link) {
  const int perQuestion = link.session().PortReplyDeadlineMs(kGetValCapacity);
  if (perQuestion > 0) {
    // With a read deadline of 200 ms, four planned questions get 4 * 250 * 3 / 2 = 1500 ms. The
    // time runs from construction, so the object should be made just before the first question.
    const qint64 budget = static_cast<qint64>(planned) * (perQuestion + kGetValWaitMs) * 3 / 2;
    deadlineMs_ = steadyMs() + budget;
  }
}

int VariableQuestions::ask(const QString &name) {
  Asked asked;
  Session &session = link_.session();
  // Looked at only between questions: one that has started runs to its end even if the limit
  // passes meanwhile.
  const bool outOfTime = deadlineMs_ > 0 && steadyMs() > deadlineMs_;
  // A line that kept talking through the settle before the last request will not give a clean
  // answer now either; asking on would only take more of another reply.
  if (stopped_ || outOfTime || link_.cancelled() || !session.portLineQuiet()) {
    stopped_ = true;
  } else {
    const Result<QString> r = GdsGetVal(link_, name);
    // Taken right after the question, while the session's last reply is still this one; finish()
    // needs it to check each answer separately.
    asked.reply = session.lastReplyId();
    if (r.ok()) asked.answer = {VariableAnswer::State::Read, r.value()};
    else if (r.cancelled()) stopped_ = true;
    else if (r.failure().key == QLatin1String("_Err_ReplyDoubtful")) asked.answer.state = VariableAnswer::State::Doubtful;
    else asked.answer.state = VariableAnswer::State::NoAnswer;
  }
  // Questions that were not sent get an entry too, so the returned index is valid in every case.
  answers_.append(asked);
  return static_cast<int>(answers_.size() - 1);
}

void VariableQuestions::finish() {
  Session &session = link_.session();
  // Must come before the loop, because what it finds on the line can take away the standing of
  // replies already read. Values that become doubtful keep their text for the message.
  session.PortQuietCheck();
  for (Asked &a : answers_)
    if (a.answer.read() && !session.replyStands(a.reply)) a.answer.state = VariableAnswer::State::Doubtful;
}

void VariableQuestions::refuse(int index) {
  VariableAnswer &a = answers_[index].answer;
  // Only a read answer changes, so a doubtful one keeps its own reason. One refused before
  // finish() stays WrongShape, since finish() looks at read answers alone.
  if (a.read()) a.state = VariableAnswer::State::WrongShape;
}

namespace {
// A command language as a printer names it: a short word of letters ("tsc", "zpl", "epl").
bool isLanguageWord(const QString &reply) {
  static const QRegularExpression word("^[A-Za-z]{1,8}$");
  return word.match(reply).hasMatch();
}

// A fixed-length reply read after its command: fewer bytes than it has leave the rest of it
// possibly on its way, so the line is let go quiet before the next request.
int readFixedReply(Session &session, uint8_t *buffer, int wanted, int *received) {
  const int r = session.PortRead(buffer, wanted, received);
  if (r != 0 || *received < wanted) session.PortReplyCut();
  return r;
}
}  // namespace

std::optional<CommandSet> AskProtocolKind(PrinterLink &link) {
  return link.in("GDS") ? AskLanguageVariable(link) : ProbeCommandSet(link);
}

std::optional<CommandSet> AskLanguageVariable(PrinterLink &link) {
  VariableQuestions questions(link, 1);
  const int ppl = questions.ask("ppl");
  // Without this the answer would still be provisional when it is judged below.
  questions.finish();
  const VariableAnswer &answer = questions.answer(ppl);
  // The shape test keeps stray text from passing as a language, since ProtocolKindFromLanguage
  // would turn any unknown word into the ZPL-style set.
  if (!answer.read() || !isLanguageWord(answer.value)) return std::nullopt;
  return ProtocolKindFromLanguage(answer.value);
}

std::optional<CommandSet> ProbeCommandSet(PrinterLink &link) {
  if (link.cancelled()) return std::nullopt;
  Session &session = link.session();
  session.PortWrite(esc::kProbe);
  link.wait(kProbeWaitMs);
  uint8_t answer = 0;
  int received = 0;
  const int r = readFixedReply(session, &answer, 1, &received);
  if (r != 0 || received < 1) return std::nullopt;
  // One byte answers the probe; any byte after it shows that it belonged to something else.
  if (!session.PortConfirmLastReply()) return std::nullopt;
  return CommandSetFromNumber(answer);
}

CommandSet DetectProtocolKind(PrinterLink &link) {
  // A cancelled probe says nothing about the printer, so the link keeps the command set it has.
  if (!link.in("GDS") && link.cancelled()) return link.commandSet();
  if (const auto kind = AskProtocolKind(link)) return *kind;
  return link.in("GDS") ? ProtocolKindFromLanguage(QString()) : CommandSetFromNumber(0);
}

Result<bool> IsFirmwareAtLeast(PrinterLink &link, const QString &version) {
  if (link.cancelled()) return CancelledFailure();
  Session &session = link.session();
  const int openResult = session.PortOpen(link.printer().PortString);
  // A port that was already open is used as it is, and the PortClose below closes it as well.
  if (openResult != 0 && openResult != Session::kAlreadyOpen)
    return Failure::of(Failure::Cause::Unreachable, "_Err_OpenPort", openResult, Failure::Shape::CodeColonText);
  session.PortWrite(tspl::kGetVersion);
  link.wait(kVersionWaitMs);
  // Models that add a beta byte send four; it is read so that it cannot count as a stray byte.
  std::array<uint8_t, 4> reply{};
  // Also the number of bytes below which readFixedReply reports the reply as cut.
  const int length = link.in("VersionLength4") ? 4 : 3;
  int received = 0;
  const int r = readFixedReply(session, reply.data(), length, &received);
  // Must come before PortClose, while the session can still look for stray bytes on the line.
  const bool stands = session.PortConfirmLastReply();
  session.PortClose();
  if (link.cancelled()) return CancelledFailure();
  // Doubt counts only for a reply long enough to compare; a failed or short one falls through to
  // false.
  if (r == 0 && received >= 3 && !stands) return DoubtfulReplyFailure().withDetail("firmware version");
  // The cap at 3 leaves the beta byte out of the comparison.
  return r == 0 && FirmwareAtLeast(reply.data(), std::min(received, 3), version);
}
