// labelctl's printer commands: each is a thin call of the operation the window's button runs.
#include "ctl/cli.h"

#include "base/ansi_codepage.h"
#include "base/control_chars.h"
#include "diag/console_codec.h"
#include "diag/console_transcript.h"
#include "diag/test_text.h"
#include "ops/console.h"
#include "ops/printer_functions.h"
#include "ops/printer_queries.h"
#include "ops/test_text.h"
#include "ops/variables.h"
#include "settings/variable_rules.h"
#include "printer/variable_lines.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace ctl {

namespace {

// The opening steps of the window's function buttons, then the function.
CtlResult Function(CommandContext &c, PrinterFunction f) {
  const ops::OpeningOutcome r =
      c.run<ops::OpeningOutcome>([f](PrinterLink &link) { return ops::RunPrinterFunction(link, f); });
  return CtlResult::from(r.status);
}

CtlResult ConnectionTest(CommandContext &c) {
  const Status r = c.run<Status>(ops::ConnectionTest);
  return r.ok() ? CtlResult::done(c.text("_ConnectOK")) : CtlResult::fail(r.failure());
}

CtlResult Detect(CommandContext &c) {
  const Result<CommandSet> r = c.run<Result<CommandSet>>(ops::DetectCommandSet);
  if (!r.ok()) return CtlResult::fail(r.failure());
  const int number = CommandSetNumber(r.value());
  return CtlResult::done(QString("%1 (%2)").arg(number).arg(CommandSetName(r.value())),
                         {{"command_set", number}, {"name", CommandSetName(r.value())}});
}

CtlResult Info(CommandContext &c) {
  // The main window's printer-information button: the opening steps, refused for ESC printers.
  const Result<PrinterInfo> r = c.run<Result<PrinterInfo>>(ops::OpenAndReadPrinterInfo);
  if (!r.ok()) return CtlResult::fail(r.failure());
  const diag::ProduceDate date = diag::GetProduceDate(r->serial, r->layout, QDate::currentDate());
  // A date that cannot be decoded is no date: null, with the reason beside it.
  const std::optional<QString> dateText =
      date.ok() ? std::optional<QString>(date.date.toString(Qt::ISODate)) : std::nullopt;
  const QString dateProblem = date.status == diag::ProduceDate::Status::Unconvertible ? date.problem : QString();
  const QList<std::pair<QString, std::optional<QString>>> values = {
      {"serial", r->serial.isEmpty() ? std::nullopt : std::optional<QString>(r->serial)},
      {"production_date", dateText},
      {"printed_length", r->printedLength},
      {"firmware", r->firmware}};
  QJsonObject json;
  QStringList lines, missing;
  for (const auto &[k, v] : values) {
    json.insert(k, v ? QJsonValue(*v) : QJsonValue());
    if (v) lines << k + "=" + VisibleText(*v);
    else if (k != "production_date") missing << k;
    if (k == "production_date" && !dateProblem.isEmpty()) {
      json.insert("production_date_problem", dateProblem);
      lines << "production_date_problem=" + dateProblem;
    }
  }
  // A value the printer did not give is no value: what came is shown, the status says what did not.
  if (!missing.isEmpty()) return CtlResult::fail(ReadFailure().withDetail("no answer for " + missing.join(", ")), {}, json);
  return CtlResult::done(lines.join('\n'), json);
}

// Why a name or value cannot go into a line, in words: this check runs before the language file
// is at hand, so it words the core's refusal itself.
std::optional<QString> LineProblem(const QString &text) {
  const auto refusal = RefuseText(text);
  if (!refusal) return std::nullopt;
  switch (refusal->reason) {
    case TextRefusal::Reason::ControlCharacter: return QStringLiteral("holds the control character %1").arg(refusal->detail);
    case TextRefusal::Reason::BreaksLine: return QStringLiteral("holds a double quote or a line break");
    case TextRefusal::Reason::NotInCodePage:
      return QStringLiteral("holds \"%1\", which code page %2 cannot carry").arg(refusal->detail).arg(ansi::codePage());
    case TextRefusal::Reason::TooLong: break;  // names and values have no box length here
  }
  return std::nullopt;
}

// Names and values go into one quoted text line: a quote, line break or control character would
// change the line, and a character the code page lacks would arrive as "?".
std::optional<QString> CheckVariable(const Options &o) {
  const QString &command = o.command;
  const QStringList &a = o.args;
  if (a.isEmpty() || (command == "setvar" && a.size() != 2) || (command == "getvar" && a.size() != 1) ||
      (command == "do" && a.size() > 3))
    return QStringLiteral("usage: getvar NAME | setvar NAME VALUE | do NAME [ARG...]");
  for (const QString &arg : a)
    if (const auto problem = LineProblem(arg)) return QString("\"%1\" %2; nothing sent").arg(arg, *problem);
  return std::nullopt;
}

CtlResult Variable(CommandContext &c) {
  const QString &command = c.options.command;
  const QStringList &a = c.options.args;
  if (command == "getvar") {
    const QString name = a[0];
    const Result<QString> r = c.run<Result<QString>>([name](PrinterLink &l) { return ops::GetVariable(l, name); });
    if (!r.ok()) return CtlResult::fail(r.failure());
    // The printer answers a variable it does not have with the empty text: that is no value.
    if (r.value().isEmpty()) return CtlResult::fail(ReadFailure().withDetail("no value for " + name));
    return CtlResult::done(VisibleText(r.value()), {{"variable", name}, {"value", r.value()}});
  }
  if (command == "setvar") {
    const QString name = a[0], value = a[1];
    return CtlResult::from(
        c.run<Status>([name, value](PrinterLink &l) { return ops::SetVariable(l, name, value, true); }));
  }
  const QString name = a[0];
  const QStringList rest = a.mid(1);
  return CtlResult::from(c.run<Status>([name, rest](PrinterLink &l) { return ops::RunAction(l, name, rest); }));
}

// Text goes out in the code page, as the console sends it: a character it lacks would arrive as "?".
std::optional<QString> CheckSend(const Options &o) {
  if (int(!o.file.isEmpty()) + int(!o.text.isEmpty()) + int(!o.args.isEmpty()) > 1)
    return QStringLiteral("send takes one of HEX, --text TEXT or --file FILE");
  if (const auto lost = ansi::unencodable(o.text))
    return QString("code page %1 cannot carry \"%2\"; nothing sent").arg(ansi::codePage()).arg(*lost);
  return std::nullopt;
}

CtlResult Send(CommandContext &c) {
  QByteArray bytes;
  if (!c.options.file.isEmpty()) {
    QFile file(c.options.file);
    if (!file.open(QIODevice::ReadOnly))
      return CtlResult::fail(Failure::of(Failure::Cause::Local, "_Err_FileRead").withDetail(c.options.file),
                             c.options.file + ": " + file.errorString());
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
      return CtlResult::fail(Failure::of(Failure::Cause::Local, "_Err_FileRead").withDetail(c.options.file),
                             c.options.file + ": " + file.errorString());
    if (bytes.isEmpty()) return CtlResult::fail(Failure::of(Failure::Cause::Local, "_Err_FileRead"), c.options.file + " is empty; nothing sent");
  } else if (!c.options.text.isEmpty()) {
    bytes = diag::TextPageBytes(c.options.text);
  } else {
    if (c.options.args.isEmpty()) return CtlResult::usage("send needs HEX bytes, --text TEXT or --file FILE");
    const diag::HexSendBytes hex = diag::CreateSendByteArray(c.options.args.join(' '));
    if (!hex.ok) return CtlResult::usage(hex.errorText());
    bytes = hex.bytes;
  }
  const int count = diag::ParseBoundedCount(c.options.readCount, ops::kMaxConsoleRead).value_or(0);  // checked with the command line
  // The console's transcript: the send at the start of the exchange, the reply when it was complete.
  QElapsedTimer clock;
  clock.start();
  const Result<QByteArray> r =
      c.run<Result<QByteArray>>([bytes, count](PrinterLink &l) { return ops::SendRaw(l, bytes, count); });
  if (!r.ok()) return CtlResult::fail(r.failure());
  diag::Transcript transcript;
  transcript.addSent(0, bytes);
  transcript.addReceived(static_cast<double>(clock.nsecsElapsed()) / 1e6, r.value(), false);
  QJsonArray entries;
  for (const diag::TranscriptEntry &e : transcript.entries())
    entries.append(QJsonDocument::fromJson(diag::EntryToJsonLine(e)).object());
  const QString hex = diag::ToHexDisplay(r.value()).trimmed();
  return CtlResult::done(diag::FormatTranscript(transcript.entries()).chopped(1), {{"reply", hex}, {"transcript", entries}});
}

std::optional<QString> CheckPrintText(const Options &o) {
  if (o.args.isEmpty()) return QStringLiteral("print-text needs the text");
  // Printed text goes out in the code page: a character it lacks would be printed as "?".
  if (const auto lost = ansi::unencodable(o.args.join(' ')))
    return QString("code page %1 cannot carry \"%2\"; nothing sent").arg(ansi::codePage()).arg(*lost);
  return std::nullopt;
}

// A text the printer would take as commands is refused before anything is sent, as in the window.
CtlResult RefusedText(CommandContext &c, const diag::TextRefusal &refusal) {
  return CtlResult::fail(Failure::of(Failure::Cause::Invalid, diag::kRefusedCharKey),
                         diag::RefusalText(c.text(diag::kRefusedCharKey), refusal));
}

CtlResult PrintText(CommandContext &c) {
  const QString text = c.options.args.join(' ');
  const int largest = diag::LargestPrintableWidth(c.app.modelLists, c.printer.PrinterName).toInt();
  const auto width = diag::ClampLabelWidth(c.options.width.isEmpty() ? QString::number(largest) : c.options.width, largest);
  const auto height = diag::ClampLabelHeight(c.options.height.isEmpty() ? QStringLiteral("30") : c.options.height);
  const bool vectorFont = c.inList("UseVectorFont");
  // One printer call: the window's opening steps decide which window prints (the command set of
  // the printer now), then that window's text goes out; the port is closed whichever way it ends.
  bool badSize = false;
  std::optional<diag::TextRefusal> refused;
  const Status printed = RunThenLetGo<Status>(c, ops::ClosePort, [&](PrinterLink &l) -> Status {
    const Result<CommandSet> opened = ops::OpenForFunction(l);
    if (!opened.ok()) return opened.failure();
    if (opened.value() == CommandSet::Tspl) {
      badSize = !width || !height;
      if (badSize) return Done{};  // said below; nothing sent
      const auto label = diag::BuildTestLabel(text, *width, *height, vectorFont);
      refused = label.refused;
      return refused ? Status(Done{}) : ops::PrintLabelText(l, text, label.bytes);
    }
    const auto plain = diag::BuildTestPlainText(text, opened.value());
    refused = plain.refused;
    return refused ? Status(Done{}) : ops::PrintPlainText(l, text, plain.bytes);
  });
  if (badSize) return CtlResult::usage("--width and --height take whole millimetres");
  if (refused) return RefusedText(c, *refused);
  return CtlResult::from(printed);
}

}  // namespace

QList<Command> FunctionCommands() {
  return {
      {"test", "  test                              connection test\n", true, ConnectionTest},
      {"config-page", "  config-page | learn | module-test the main window's functions\n", true,
       [](CommandContext &c) { return Function(c, PrinterFunction::ConfigPrint); }},
      {"learn", "", true, [](CommandContext &c) { return Function(c, PrinterFunction::StartLearn); }},
      {"module-test", "", true, [](CommandContext &c) { return Function(c, PrinterFunction::ModelTest); }},
      {"factory-reset", "  factory-reset --yes               restore the factory settings\n", true,
       [](CommandContext &c) {
         if (!c.options.yes) return CtlResult::usage("factory-reset needs --yes");
         return Function(c, PrinterFunction::FactoryReset);
       }},
      {"detect", "  detect                            the command set the printer speaks\n", true, Detect},
      {"info", "  info [--json]                     serial number, production date, printed length, firmware\n", true,
       Info},
      {"getvar",
       "  getvar NAME | setvar NAME VALUE | do NAME [ARG...]   named variables (variable-protocol printers)\n", true,
       Variable, QStringList{}, QStringList{}, CheckVariable},
      {"setvar", "", true, Variable, QStringList{}, QStringList{}, CheckVariable},
      {"do", "", true, Variable, QStringList{}, QStringList{}, CheckVariable},
      {"send", "  send HEX | --text TEXT | --file FILE [--read N]   raw bytes (a file's as they are); prints the send and the reply as the console's transcript\n", true, Send,
       QStringList{}, QStringList{}, CheckSend},
      {"print-text", "  print-text TEXT [--width MM --height MM]   the test text\n", true, PrintText, QStringList{}, QStringList{}, CheckPrintText},
  };
}

}  // namespace ctl
