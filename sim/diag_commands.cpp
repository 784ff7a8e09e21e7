/*
 * Answers console byte sequences and logs label lines, ZPL labels and plain text. The installer
 * registers pairs of a matcher, which looks at the start of the input and reports no match, a
 * partial one or the length of a whole command, and an action, which gets the matched bytes and
 * writes to the reply or the log. Console answers are read from the profile anew for matching and
 * for running, so a changed profile takes effect without a new installation. The order of
 * registration matters: the printer tries handlers in that order, and the plain text matcher comes
 * last because it accepts the widest input.
 */
#include "diag_commands.h"

#include <QList>
#include <QPair>
#include <QRegularExpression>

namespace labelsim {
namespace {

// A line longer than this without its end is not one of ours.
constexpr int kMaxLine = 8192;

// One bad piece voids the whole text: "10 04" gives two bytes, while "1004" is a single piece
// above 0xFF and fails. An empty text gives no bytes with ok set to true, so a caller that needs
// bytes has to test for them.
QByteArray fromHex(const QString &text, bool *ok) {
  QByteArray out;
  *ok = true;
  for (const QString &piece : text.split(QRegularExpression("[\\s,]+"), Qt::SkipEmptyParts)) {
    bool good = false;
    const uint v = piece.toUInt(&good, 16);
    if (!good || v > 0xFF) {
      *ok = false;
      return {};
    }
    out.append(static_cast<char>(v));
  }
  return out;
}

QList<QPair<QByteArray, QByteArray>> defaultConsoleAnswers() {
  return {
      {QByteArray("\x10\x04\x01", 3), QByteArray("\x16", 1)},  // DLE EOT 1: printer status
      {QByteArray("\x10\x04\x04", 3), QByteArray("\x12", 1)},  // DLE EOT 4: paper status
      {QByteArray("\x1D\x49\x01", 3), QByteArray("\x20", 1)},  // GS I 1: model id
      {QByteArray("\x1D\x49\x03", 3), QByteArray("\x01\x02\x03", 3)},  // GS I 3: version bytes
  };
}

// The answers in force: the profile's own, else for the "console" profile the defaults.
QList<QPair<QByteArray, QByteArray>> consoleAnswers(const Profile &profile) {
  QList<QPair<QByteArray, QByteArray>> answers;
  for (auto it = profile.variables.constBegin(); it != profile.variables.constEnd(); ++it) {
    if (!it.key().startsWith(kConsoleAnswerPrefix)) continue;
    bool okRequest = false, okReply = false;
    const QByteArray request = fromHex(it.key().mid(int(qstrlen(kConsoleAnswerPrefix))), &okRequest);
    const QByteArray reply = fromHex(it.value(), &okReply);
    // An empty request would fit any input with a match of length 0, so it is dropped. An empty
    // reply is kept: the command is then recognised and logged but sends nothing.
    if (okRequest && okReply && !request.isEmpty()) answers.append({request, reply});
  }
  // The defaults also step in when the "console" profile has entries but none of them parses.
  if (answers.isEmpty() && profile.name == "console") answers = defaultConsoleAnswers();
  // The longest request first, so "1B 76" does not shadow "1B 76 01".
  std::stable_sort(answers.begin(), answers.end(),
                   [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
  return answers;
}

// A line that starts with `keyword` and ends with LF (CR LF or LF).
Printer::Matcher lineStartingWith(const QByteArray &keyword) {
  // The keyword is captured by value because the matcher outlives this call.
  return [keyword](const QByteArray &in, int *length) {
    // Input shorter than the keyword waits as long as it agrees: "PRI" may become "PRINT ", "PRX"
    // is refused at once.
    if (in.size() < keyword.size()) return keyword.startsWith(in) ? Printer::Match::Partial : Printer::Match::No;
    if (!in.startsWith(keyword)) return Printer::Match::No;
    const qsizetype end = in.indexOf('\n');
    if (end < 0) return in.size() > kMaxLine ? Printer::Match::No : Printer::Match::Partial;
    *length = static_cast<int>(end + 1);
    return Printer::Match::Done;
  };
}

QString lineText(const QByteArray &command) {
  QByteArray line = command;
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  // Latin-1 turns each byte into one character, so text in another code page still reaches the
  // log, if with other letters.
  return QString::fromLatin1(line);
}

// TEXT x,y,"font",rotation,xmul,ymul,"content" with \["] standing for a double quote.
QString describeText(const QString &line) {
  // The last group runs up to the quote that ends the line, so quotes inside the content do not
  // cut it short.
  static const QRegularExpression re(R"re(^TEXT (-?\d+),(-?\d+),"([^"]*)",(\d+),(\d+),(\d+),"(.*)"$)re");
  const auto m = re.match(line);
  if (!m.hasMatch()) return "TSPL malformed TEXT: " + line;
  QString content = m.captured(7);
  content.replace(QLatin1String("\\[\"]"), QLatin1String("\""));
  // This form of arg() fills the places in one pass; chained calls could take a "%7" in an
  // inserted font name for a place of their own.
  return QString("TSPL TEXT at %1,%2 font \"%3\" rotation %4 scale %5,%6: %7")
      .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5), m.captured(6), content);
}

// A plain text line: printable bytes (or bytes of a multi-byte code page) up to LF. Lines that
// begin like a command word in capitals are left to the command handlers, also later ones.
Printer::Match matchTextLine(const QByteArray &in, int *length) {
  if (in.isEmpty()) return Printer::Match::No;
  const auto first = static_cast<unsigned char>(in[0]);
  if (first < 0x20 || first == '^' || first == '~' || first == '!' || first == 0x7F) return Printer::Match::No;
  qsizetype word = 0;
  while (word < in.size() && ((in[word] >= 'A' && in[word] <= 'Z') || in[word] == '_')) ++word;
  // Capitals count as a command word from two letters on, and before a space, comma or line end:
  // "SIZE 40" is refused, while "Hello", "A 1" and "TOTAL: 5" go on as text.
  const bool capitalWord = word >= 2 && (word == in.size() || in[word] == ' ' || in[word] == '\r' ||
                                         in[word] == '\n' || in[word] == ',');
  // While the input is nothing but capitals, the next byte decides: "TO" may still become "TOTAL:
  // 5" or a command.
  if (capitalWord || word == in.size()) return word == in.size() ? Printer::Match::Partial : Printer::Match::No;
  for (qsizetype i = 0; i < in.size(); ++i) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b == '\n') {
      *length = static_cast<int>(i + 1);
      return Printer::Match::Done;
    }
    // The unsigned copy matters here: as a signed char, a byte from 0x80 up would be negative and
    // fail as a control byte.
    if (b < 0x20 && b != '\r' && b != '\t') return Printer::Match::No;
  }
  return in.size() > kMaxLine ? Printer::Match::No : Printer::Match::Partial;
}

}  // namespace

Profile ConsoleProfile() {
  Profile p;
  p.name = "console";
  p.commandSets = {"ESC"};
  p.kindByte = 0;
  // Written out as variables, the defaults stay in force when one more answer is added; the
  // fallback in consoleAnswers() would end with the first entry.
  for (const auto &[request, reply] : defaultConsoleAnswers()) setConsoleAnswer(p, request, reply);
  return p;
}

void setConsoleAnswer(Profile &profile, const QByteArray &request, const QByteArray &reply) {
  profile.variables.insert(kConsoleAnswerPrefix + Printer::hex(request), Printer::hex(reply));
}

void installDiagCommands(Printer &printer) {
  // A matcher is handed bytes alone, so this one keeps a reference to reach the profile. The
  // printer must therefore stay at its address while its handlers are in use.
  printer.addHandler({"consoleAnswer",
                      [&printer](const QByteArray &in, int *length) {
                        bool partial = false;
                        for (const auto &[request, reply] : consoleAnswers(printer.profile())) {
                          if (in.startsWith(request)) {
                            *length = static_cast<int>(request.size());
                            return Printer::Match::Done;
                          }
                          // The start of a request keeps the input waiting: 10 04 fits both DLE
                          // EOT requests of the defaults.
                          partial = partial || request.startsWith(in);
                        }
                        return partial ? Printer::Match::Partial : Printer::Match::No;
                      },
                      [](Printer &p, const QByteArray &command, Output &out) {
                        for (const auto &[request, reply] : consoleAnswers(p.profile())) {
                          // The command was cut to the length of the matched request, so equality
                          // finds that entry again.
                          if (request != command) continue;
                          out.reply += reply;
                          out.log << "console " + Printer::hex(command) + " -> " + Printer::hex(reply);
                          return;
                        }
                      }});
  for (const char *keyword : {"CLS", "SIZE ", "PRINT ", "TEXT "}) {
    printer.addHandler({QString("tspl %1").arg(keyword).trimmed(), lineStartingWith(keyword),
                        [](Printer &, const QByteArray &command, Output &out) {
                          const QString line = lineText(command);
                          out.log << (line.startsWith("TEXT ") ? describeText(line) : "TSPL " + line);
                        }});
  }
  // ^XA ... ^XZ as one label; its ^FD ... ^FS fields are the text.
  printer.addHandler({"zpl label",
                      [](const QByteArray &in, int *length) {
                        const QByteArray start("^XA");
                        if (in.size() < start.size()) return start.startsWith(in) ? Printer::Match::Partial : Printer::Match::No;
                        if (!in.startsWith(start)) return Printer::Match::No;
                        qsizetype end = in.indexOf("^XZ");
                        if (end < 0) return in.size() > kMaxLine ? Printer::Match::No : Printer::Match::Partial;
                        // In "^XA^FDHi^FS^XZ" the end mark is at 11, so the label has 14 bytes, or
                        // 16 with a CR LF behind it. The line end is taken along so that it is not
                        // logged as unknown bytes.
                        end += 3;
                        if (end < in.size() && in[end] == '\r') ++end;
                        if (end < in.size() && in[end] == '\n') ++end;
                        *length = static_cast<int>(end);
                        return Printer::Match::Done;
                      },
                      [](Printer &, const QByteArray &command, Output &out) {
                        // The shortest match ends a field at its own ^FS instead of the last one
                        // in the label. The dot has to match line breaks too, since a label may
                        // span several lines.
                        static const QRegularExpression field(R"(\^FD(.*?)\^FS)",
                                                              QRegularExpression::DotMatchesEverythingOption);
                        QStringList texts;
                        for (auto it = field.globalMatch(QString::fromLatin1(command)); it.hasNext();)
                          texts << it.next().captured(1);
                        out.log << "ZPL label, text: " + texts.join(" | ");
                      }});
  // Plain text only for printers that print it as it comes (CPCL, ESC); elsewhere it stays
  // "unknown bytes", as a label printer would not print it.
  printer.addHandler({"text line",
                      [&printer](const QByteArray &in, int *length) {
                        const QStringList &sets = printer.profile().commandSets;
                        if (!sets.contains("CPCL") && !sets.contains("ESC")) return Printer::Match::No;
                        return matchTextLine(in, length);
                      },
                      [](Printer &, const QByteArray &command, Output &out) {
                        const bool crlf = command.endsWith("\r\n");
                        out.log << QString("text line (%1): %2").arg(crlf ? "CR LF" : "LF", lineText(command));
                      }});
}

}  // namespace labelsim
