// labelctl: options, the printers a command runs on, and what it prints and returns.
#include "ctl/cli.h"

#include "base/control_chars.h"
#include "base/file_save.h"
#include "base/services.h"
#include "ctl/interrupts.h"
#include "ctl/labelctl.h"
#include "diag/console_codec.h"
#include "diag/console_transcript.h"
#include "link/device_ports.h"
#include "link/port_string.h"
#include "ops/console.h"
#include "ops/printer_functions.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonArray>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <QTextStream>

namespace ctl {

namespace {

constexpr const char *kUsageHead =
    "usage: labelctl [--files DIR] [--printer INDEX|NAME ... | --all | --model NAME --port PORT] [--json]\n"
    "                [--quiet] [--timeout SECONDS] [--trace] COMMAND [ARGS]\n"
    "       labelctl [--pace ack|fixed] ... fonts|bitmaps|templates|autoform|userfont download ...\n"
    "       labelctl help [COMMAND] | COMMAND --help | --version | -V\n";

constexpr const char *kUsageTail =
    "\n"
    "--pace ack|fixed: how the packets of a download into printer memory (fonts, bitmaps,\n"
    "templates, autoform, userfont) follow each other. fixed (the default) waits the fixed time\n"
    "after each packet; ack sends the next one as soon as the printer has acknowledged it, every\n"
    "check unchanged, and falls back to the fixed waits for the rest of the file when the printer\n"
    "acknowledges late. Ctrl-C during such a download stops it between packets, ends the file on\n"
    "the printer and deletes what was stored of it (a second Ctrl-C ends labelctl at once).\n"
    "Ctrl-C or SIGTERM stops any command that talks to a printer once the bytes under way are\n"
    "sent: nothing further is sent, the port is closed, and labelctl exits with 130.\n"
    "\n"
    "--opt=value is --opt value; -- ends the options; - as a file to write is standard output.\n"
    "Without a printer option the printer is $LABELCTL_PRINTER (an index or name of the list).\n"
    "--quiet prints nothing on standard output for a success. --timeout SECONDS bounds the whole\n"
    "command: no wait on a printer's line lasts past it, a host name's lookup included. --trace\n"
    "shows every byte sent (>) and received (<) on standard error, with the milliseconds since\n"
    "the start, in hexadecimal and as text.\n"
    "\n"
    "Several --printer options, or --all, run the command on each printer (up to 32 at a time),\n"
    "one result per printer in the order they were named. With --json every outcome, failures\n"
    "included, is one "
    "JSON object per printer, one a line, on standard output (docs/labelctl.schema.json):\n"
    "{\"schema\":1,\"ok\":true,\"printer\":...,\"port\":...,\"result\":{...}} or {\"schema\":1,\"ok\":false,\n"
    "...,\"error\":{\"key\":...,\"code\":...,\"message\":...,\"exit\":...}}.\n"
    "Results go to standard output, error messages to standard error.\n"
    "\n"
    "exit status: 0 success; 1 local failure (a file); 2 usage error, nothing sent (also an\n"
    "unknown model, missing data files or a value outside the form); 3 printer not reachable;\n"
    "4 the printer did not answer, answered in part, or answered what cannot be used; 5 refused\n"
    "by the printer, its command set or the model's form; 6 read back, the printer did not keep\n"
    "what was written; 7 several printers, some failed; 130 interrupted.\n";

QString FullUsage() {
  QString text = QString::fromLatin1(kUsageHead) + "\ncommands:\n";
  for (const Command &c : Commands()) text += c.usage;
  return text + QString::fromLatin1(kUsageTail);
}

// The usage lines of one command (all of them for an unknown or no command).
QString CommandHelp(const QString &name) {
  QString group;  // commands listed together share the usage line of the first
  for (const Command &c : Commands()) {
    if (!c.usage.isEmpty()) group = c.usage;
    if (c.name == name) return QString::fromLatin1(kUsageHead) + "\n" + group;
  }
  return FullUsage();
}

// Messages nobody answers: labelctl asks no questions (confirmations are --yes).
class NoMessages : public MessageService {
 public:
  void error(const QString &, const QString &) override {}
  void information(const QString &, const QString &) override {}
  bool confirm(const QString &, const QString &) override { return false; }
  void plain(const QString &) override {}
};
class NoPrograms : public ProgramStarter {
 public:
  bool start(const QString &path, QString *error) override {
    if (error) *error = path;
    return false;
  }
};
class NoFiles : public FileChooser {
 public:
  QString openFile(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
};

const Command *Find(const QString &name) {
  for (const Command &c : Commands())
    if (c.name == name) return &c;
  return nullptr;
}

// Global options followed by a value, and the field each fills (--printer, which may be given
// several times, aside).
const std::pair<const char *, QString Options::*> kValueOptions[] = {
    {"--model", &Options::model},       {"--port", &Options::port},         {"--files", &Options::files},
    {"--text", &Options::text},         {"--read", &Options::readCount},    {"--width", &Options::width},
    {"--height", &Options::height},     {"--charset", &Options::charset},   {"--factor", &Options::factor},
    {"--max-width", &Options::maxWidth}, {"--language", &Options::language}, {"--pace", &Options::pace},
    {"--timeout", &Options::timeout},   {"--file", &Options::file},
};
// Global options without a value.
const std::pair<const char *, bool Options::*> kFlagOptions[] = {
    {"--help", &Options::help},   {"-h", &Options::help},       {"--all", &Options::all},
    {"--json", &Options::json},   {"--raw", &Options::raw},     {"--yes", &Options::yes},
    {"--force", &Options::force}, {"--quiet", &Options::quiet}, {"-q", &Options::quiet},
    {"--trace", &Options::trace}, {"--version", &Options::version}, {"-V", &Options::version},
};

QString *ValueOption(const QString &name, Options *o) {
  for (const auto &[n, field] : kValueOptions)
    if (name == QLatin1String(n)) return &(o->*field);
  return nullptr;
}

bool *FlagOption(const QString &name, Options *o) {
  for (const auto &[n, field] : kFlagOptions)
    if (name == QLatin1String(n)) return &(o->*field);
  return nullptr;
}

// Parses the command line; an error text, or nothing. "--opt value" and "--opt=value" are the
// same; "--" ends the options; "-" is a word (standard output where a file is written).
std::optional<QString> Parse(const QStringList &arguments, Options *o) {
  QStringList positional;
  bool optionsEnded = false;
  for (int i = 0; i < arguments.size(); ++i) {
    QString a = arguments[i];
    if (optionsEnded || !a.startsWith('-') || a == "-") {
      positional << a;
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    std::optional<QString> inlineValue;
    if (const qsizetype eq = a.indexOf('='); a.startsWith("--") && eq > 2) {
      inlineValue = a.mid(eq + 1);
      a = a.left(eq);
    }
    auto takeValue = [&]() -> std::optional<QString> {
      if (inlineValue) return inlineValue;
      if (i + 1 >= arguments.size()) return std::nullopt;
      return arguments[++i];
    };
    // After the command word, the command's own options come first.
    if (const Command *own = positional.isEmpty() ? nullptr : Find(positional.first())) {
      if (own->flags.contains(a)) {
        if (inlineValue) return a + " takes no value";
        positional << a;
        continue;
      }
      if (own->valueOptions.contains(a)) {
        const auto v = takeValue();
        if (!v) return a + " needs a value";
        positional << a << *v;
        continue;
      }
    }
    if (bool *flag = FlagOption(a, o)) {
      if (inlineValue) return a + " takes no value";
      *flag = true;
    } else if (a == "--printer") {
      const auto v = takeValue();
      if (!v) return a + " needs a value";
      if (!v->isEmpty()) o->printers << *v;
    } else if (QString *field = ValueOption(a, o)) {
      const auto v = takeValue();
      if (!v) return a + " needs a value";
      *field = *v;
    } else if (a.startsWith("--")) {
      return "unknown option " + a;
    } else {
      positional << a;  // a word that begins with "-", such as a negative number
    }
  }
  if (!o->pace.isEmpty() && o->pace != QLatin1String("ack") && o->pace != QLatin1String("fixed"))
    return QString("--pace takes ack or fixed, not \"%1\"").arg(o->pace);
  if (!o->readCount.isEmpty() && !diag::ParseBoundedCount(o->readCount, ops::kMaxConsoleRead))
    return QString("--read takes a count from 0 to %1, not \"%2\"").arg(ops::kMaxConsoleRead).arg(o->readCount);
  if (!o->timeout.isEmpty() && !TimeoutMs(o->timeout))
    return QString("--timeout takes seconds (more than 0, at most %1), not \"%2\"").arg(kMostTimeoutSeconds).arg(o->timeout);
  o->command = positional.isEmpty() ? QString() : positional.takeFirst();
  o->args = positional;
  // "labelctl help CMD" is "labelctl CMD --help".
  if (o->command == "help") {
    o->help = true;
    o->command = o->args.value(0);
    if (o->args.size() > 1) return QStringLiteral("help takes one command");
    if (!o->command.isEmpty() && !Find(o->command)) return "unknown command " + o->command;
    o->args.clear();
  }
  return std::nullopt;
}

}  // namespace

const QStringList &GlobalOptions() {
  static const QStringList options = [] {
    QStringList list{"--printer"};
    for (const auto &option : kValueOptions) list << QString::fromLatin1(option.first);
    for (const auto &option : kFlagOptions)
      if (QLatin1String(option.first).startsWith(QLatin1String("--"))) list << QString::fromLatin1(option.first);
    return list;
  }();
  return options;
}

const QList<Command> &Commands() {
  static const QList<Command> all = [] {
    QList<Command> list;
    list << Command{"printers",
                    "  printers [--json]                 the printer list: index, name, port kind, port string\n"
                    "  printers add NAME --port PORT     add a printer to the list (the printer dialog's checks)\n"
                    "  printers modify N [--name NAME] [--port PORT]   change printer N of the list\n"
                    "  printers delete N --yes           remove printer N from the list (never the last one)\n",
                    false, nullptr, QStringList{}, QStringList{"--name"}};
    list += FunctionCommands();
    list += ParamCommands();
    list += ApplyCommands();
    list += DownloadCommands();
    list += FileCommands();
    list += StorageCommands();
    list += FontCommands();
    list += DoctorCommands();
    list += DiscoverCommands();
    return list;
  }();
  return all;
}

QByteArray TerminalJson(const QJsonDocument &document) {
  // The writer escapes the C0 controls already; DEL, the C1 controls and the characters that
  // reorder text can only stand inside strings, where \u escapes mean the same characters.
  const QString text = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (IsHiddenChar(c)) out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar('0'));
    else out += c;
  }
  return out.toUtf8();
}

int ExitCodeOf(const CtlResult &result) {
  if (result.ok()) return kExitOk;
  switch (result.failure->cause) {
    case Failure::Cause::Unreachable:
    case Failure::Cause::WriteFailed: return kExitUnreachable;
    case Failure::Cause::NoAnswer:
    case Failure::Cause::BadAnswer: return kExitNoAnswer;
    case Failure::Cause::Refused: return kExitRefused;
    case Failure::Cause::Mismatch: return kExitMismatch;
    case Failure::Cause::Invalid: return kExitUsage;
    case Failure::Cause::Cancelled: return kExitCancelled;
    case Failure::Cause::Local: return kExitFailed;
  }
  return kExitFailed;
}

QString FailureMessage(const AppContext &app, const CtlResult &result) {
  if (!result.message.isEmpty() || !result.failure) return result.message;
  const Failure &f = *result.failure;
  QString text = f.key.isEmpty() ? QString() : app.FailureWords(f);
  if (text.isEmpty()) text = f.key;
  if (f.code != 0) text += ": " + QString::number(f.code);
  if (!f.detail.isEmpty()) text += text.isEmpty() ? f.detail : " (" + f.detail + ")";
  return text;
}

namespace {
QString CauseWord(Failure::Cause cause) {
  switch (cause) {
    case Failure::Cause::Unreachable: return QStringLiteral("unreachable");
    case Failure::Cause::WriteFailed: return QStringLiteral("write_failed");
    case Failure::Cause::NoAnswer: return QStringLiteral("no_answer");
    case Failure::Cause::BadAnswer: return QStringLiteral("bad_answer");
    case Failure::Cause::Refused: return QStringLiteral("refused");
    case Failure::Cause::Mismatch: return QStringLiteral("mismatch");
    case Failure::Cause::Invalid: return QStringLiteral("usage");
    case Failure::Cause::Cancelled: return QStringLiteral("interrupted");
    case Failure::Cause::Local: return QStringLiteral("failed");
  }
  return QStringLiteral("failed");
}
}  // namespace

QJsonObject FailureJson(const AppContext &app, const CtlResult &result) {
  QJsonObject error{{"message", FailureMessage(app, result)}, {"exit", ExitCodeOf(result)}};
  const Failure f = result.failure.value_or(Failure::of(Failure::Cause::Local, QString()));
  error.insert("key", f.key.isEmpty() ? CauseWord(f.cause) : f.key);
  error.insert("code", f.code);
  if (!f.detail.isEmpty()) error.insert("detail", f.detail);
  return error;
}

QJsonObject JsonEnvelope(const QJsonValue &printer, const QJsonValue &port, const QJsonObject &result,
                         const std::optional<QJsonObject> &error) {
  QJsonObject o{{"schema", kJsonSchemaVersion}, {"ok", !error}, {"printer", printer}, {"port", port}};
  if (!error) {
    o.insert("result", result);
    return o;
  }
  QJsonObject e = *error;
  if (!result.isEmpty()) e.insert("partial", result);
  o.insert("error", e);
  return o;
}

}  // namespace ctl

using namespace ctl;

namespace {

// The data files every printer command depends on.
const char *const kNeededDataFiles[] = {"PrinterTypeList_Label.ini", "CompanyPrinterList_Label.txt"};

// One printer's run: its result and what it printed on the way, kept until its turn to print.
struct Job {
  Target target;
  CtlResult result;
  QString out;
  QByteArray written;      // a file written to "-"
  bool noPrinter = false;  // a command that runs once without a printer
};

// Printers served at the same time. A switched-off network printer holds its place for the whole
// connect timeout, so the limit is set for a fleet where a few are off, not for the line count.
constexpr int kMostAtOnce = 32;

// --trace: each piece of bytes as it goes out (">") or comes in ("<"), in the rows of the console's
// transcript (16 bytes to a row, hexadecimal and text), with the milliseconds since the command
// started and the line's name.
class StreamTrace : public ByteTrace {
 public:
  StreamTrace(QTextStream &err, std::mutex &errMutex) : err_(err), errMutex_(errMutex) { started_.start(); }
  void bytes(const QString &line, bool sent, const uint8_t *data, int count) override {
    diag::TranscriptEntry piece;
    piece.ms = static_cast<double>(started_.nsecsElapsed()) / 1e6;
    piece.direction = sent ? diag::TranscriptEntry::Direction::Sent : diag::TranscriptEntry::Direction::Received;
    piece.bytes = QByteArray(reinterpret_cast<const char *>(data), count);
    const QString rows = diag::FormatEntry(piece, {line, false});
    std::lock_guard lock(errMutex_);
    for (const QString &row : rows.split('\n', Qt::SkipEmptyParts)) err_ << "trace " << row << '\n';
    err_.flush();
  }

 private:
  QTextStream &err_;
  std::mutex &errMutex_;
  QElapsedTimer started_;
};

// A failure of a command that was interrupted: exit 130, its message saying so first. A cancel
// with its own words ("Cancelled — nothing was stored") keeps them.
CtlResult Interrupted(const AppContext &app, const CtlResult &failed) {
  const Failure &f = *failed.failure;
  if (f.cause == Failure::Cause::Cancelled && !f.key.isEmpty()) return failed;
  const QString underWay = f.cause == Failure::Cause::Cancelled ? QString() : FailureMessage(app, failed);
  Failure interrupted = Failure::of(Failure::Cause::Cancelled, QStringLiteral("interrupted"));
  interrupted.detail = underWay;
  return CtlResult::fail(interrupted, underWay.isEmpty() ? QStringLiteral("interrupted") : "interrupted (" + underWay + ")",
                         failed.json);
}

// The command a command line is about, for the hint after a usage error.
QString CommandWord(const QStringList &arguments) {
  for (const QString &a : arguments)
    if (a != "help" && Find(a)) return a;
  return {};
}

// printers add NAME --port PORT | modify N [--name NAME] [--port PORT] | delete N --yes: the
// printer dialog's checks, then one line added, changed or removed; every other line keeps its
// bytes (the list file's own rules, through the one save helper).
int ChangePrinterList(AppContext &app, const Options &o,
                      const std::function<void(const QJsonObject &, const QString &)> &done,
                      const std::function<int(const QString &, int, const QString &)> &stop) {
  auto usage = [&](const QString &message) { return stop(message, kExitUsage, "usage"); };
  const QStringList &a = o.args;
  const QString sub = a.value(0);
  QString newName;
  QStringList words;
  for (int i = 1; i < a.size(); ++i) {
    if (a[i] == "--name") newName = a.value(++i);
    else words << a[i];
  }
  const PrinterListFile file = app.printerList();
  const PrinterListFile::Loaded list = file.loadEntries(QString());
  if (!list.error.isEmpty()) return stop(list.error, kExitFailed, list.errorKey);
  auto indexOf = [&](const QString &word) -> std::optional<int> {
    bool isIndex = false;
    const int index = word.toInt(&isIndex);
    if (isIndex && index >= 0 && index < list.entries.size()) return index;
    return std::nullopt;
  };
  // The entry as the dialog would write it: a model of the company list, a port of a known
  // form, no character that would add printers or shift fields.
  auto checked = [&](const PrinterEntry &entry) -> std::optional<QString> {
    if (!app.CompanyPrinterNames.contains(entry.name))
      return QString("%1 is not a model of %2; the list is unchanged")
          .arg(entry.name, app.FilesFolder + "CompanyPrinterList_Label.txt");
    if (const auto bad = FindPrinterEntryUnsafeChar(entry))
      return app.LangText("FormPrinterManage_MSGBadCharacter").arg(DescribeChar(bad->code));
    if (entry.portKind.isEmpty())
      return QString("--port %1 names no port; a port is one of: %2").arg(entry.portString, portio::kPortStringForms);
    return std::nullopt;
  };
  auto json = [](int index, const PrinterEntry &e) {
    return QJsonObject{{"index", index}, {"name", e.name}, {"port_kind", e.portKind}, {"port", e.portString}};
  };
  QString error;
  if (sub == "add") {
    if (words.size() != 1 || o.port.isEmpty() || !newName.isEmpty()) return usage("usage: printers add NAME --port PORT");
    const PrinterEntry entry{words[0], portio::PortKindOf(o.port), o.port};
    if (const auto problem = checked(entry)) return usage(*problem);
    if (!file.append(entry.line(), &error)) return stop(app.LangText(PrinterListFile::kSaveErrorKey) + ": " + error, kExitFailed, PrinterListFile::kSaveErrorKey);
    const int index = static_cast<int>(list.entries.size());
    done(json(index, entry), QString("%1\t%2\t%3\t%4").arg(index).arg(entry.name, entry.portKind, entry.portString));
    return kExitOk;
  }
  if (sub == "modify") {
    if (words.size() != 1 || (newName.isEmpty() && o.port.isEmpty()))
      return usage("usage: printers modify N [--name NAME] [--port PORT]");
    const auto index = indexOf(words[0]);
    if (!index) return usage("no printer " + words[0] + " in " + file.path() + " (an index from 0)");
    PrinterEntry entry = list.entries[*index];
    if (!newName.isEmpty()) entry.name = newName;
    if (!o.port.isEmpty()) entry = PrinterEntry{entry.name, portio::PortKindOf(o.port), o.port};
    if (const auto problem = checked(entry)) return usage(*problem);
    if (!file.replaceLine(*index, entry.line(), &error)) return stop(app.LangText(PrinterListFile::kSaveErrorKey) + ": " + error, kExitFailed, PrinterListFile::kSaveErrorKey);
    done(json(*index, entry), QString("%1\t%2\t%3\t%4").arg(*index).arg(entry.name, entry.portKind, entry.portString));
    return kExitOk;
  }
  if (sub == "delete") {
    if (words.size() != 1 || !newName.isEmpty() || !o.port.isEmpty()) return usage("usage: printers delete N --yes");
    const auto index = indexOf(words[0]);
    if (!index) return usage("no printer " + words[0] + " in " + file.path() + " (an index from 0)");
    if (!o.yes) return usage("printers delete removes a printer from the list: add --yes");
    // As in the main window: the list keeps at least one printer.
    if (list.entries.size() <= 1) return usage("the last printer of the list is not deleted");
    QList<PrinterEntry> rest = list.entries;
    const PrinterEntry gone = rest.takeAt(*index);
    if (!file.save(rest, &error)) return stop(app.LangText(PrinterListFile::kSaveErrorKey) + ": " + error, kExitFailed, PrinterListFile::kSaveErrorKey);
    done(json(*index, gone), QString("deleted %1\t%2\t%3\t%4").arg(*index).arg(gone.name, gone.portKind, gone.portString));
    return kExitOk;
  }
  return usage("printers takes add, modify or delete, or nothing to list the printers");
}

}  // namespace

std::optional<int> ctl::TimeoutMs(const QString &seconds) {
  bool ok = false;
  const double s = seconds.toDouble(&ok);
  if (!ok || !(s > 0) || s > kMostTimeoutSeconds) return std::nullopt;
  return std::max(1, static_cast<int>(s * 1000));
}

std::optional<QString> ctl::SaveOutput(CommandContext &c, const QString &path, const QByteArray &bytes) {
  if (path == QLatin1String("-")) {
    c.written += bytes;
    return std::nullopt;
  }
  QString error;
  if (!SaveFileSafely(path, bytes, &error)) return error;
  return std::nullopt;
}

int RunLabelctl(const QStringList &arguments, const CtlEnvironment &env, const FolderEnvironment &folders,
                QTextStream &out, QTextStream &err) {
  Options o;
  // Known before parsing, so that even a malformed command line answers in JSON when asked to.
  const bool json = arguments.contains("--json");
  std::mutex errMutex;  // the trace writes from the printers' workers
  auto printJson = [&](const QJsonObject &object) { out << TerminalJson(QJsonDocument(object)) << Qt::endl; };
  // The second line of a usage error: where the whole usage is.
  auto helpHint = [&](const QString &command) {
    return command.isEmpty() ? QStringLiteral("labelctl: see \"labelctl help\" for the commands")
                             : QString("labelctl: see \"labelctl help %1\"").arg(command);
  };
  // A command line that cannot be carried out: one message, on standard error, and as JSON.
  auto stop = [&](const QString &message, int exit, const QString &key) {
    {
      std::lock_guard lock(errMutex);
      err << "labelctl: " << VisibleText(message) << "\n";
      if (exit == kExitUsage) err << helpHint(o.command.isEmpty() ? CommandWord(arguments) : o.command) << "\n";
      err.flush();
    }
    if (json)
      printJson(JsonEnvelope(QJsonValue(), QJsonValue(), {},
                             QJsonObject{{"key", key.isEmpty() ? QStringLiteral("failed") : key},
                                         {"code", 0}, {"message", message}, {"exit", exit}}));
    return exit;
  };
  auto usageError = [&](const QString &message) { return stop(message, kExitUsage, "usage"); };
  // The candidates of shell completion; not listed in the help.
  const bool completing = arguments.value(0) == QLatin1String("__complete");
  if (completing) {
    // Only the data folder matters: where the printer list and the forms are.
    for (int i = 1; i < arguments.size(); ++i) {
      if (arguments[i] == QLatin1String("--files")) o.files = arguments.value(i + 1);
      else if (arguments[i].startsWith(QLatin1String("--files="))) o.files = arguments[i].mid(8);
    }
  } else if (const auto problem = Parse(arguments, &o)) return usageError(*problem);
  if (o.version) {
    out << "labelctl " << env.version << Qt::endl;
    return kExitOk;
  }
  if (o.help) {
    out << CommandHelp(o.command);
    return kExitOk;
  }
  const Command *command = Find(o.command);
  if (!command && !completing) return usageError(o.command.isEmpty() ? "no command" : "unknown command " + o.command);
  if (o.json && o.args.contains("-")) return usageError("- writes to standard output, which --json uses");

  NoMessages messages;
  NoFiles files;
  NoPrograms programs;
  // USB printers and serial adapters where the link finds them ($LABELTOOL_USB_FOLDER ...).
  DevicePorts ports(portio::LinkSettings::fromEnvironment());
  Services services{&messages, &files, env.clock, &programs, &ports, env.devices};
  AppContext app(LocateFolders(env.appFolder, folders, o.files), services);
  app.Start({"labelctl"}, env.systemLanguageId);
  if (completing) return Complete(app, arguments.mid(1), env.defaultPrinter, out);

  // Without the data files a model would silently get another model's layout and commands, and
  // the printer list of a mistyped --files would read as empty.
  auto missingDataFile = [&]() -> std::optional<QString> {
    for (const char *file : kNeededDataFiles)
      if (!QFileInfo(app.FilesFolder + file).isFile())
        return QString("the data folder %1 has no %2; nothing sent").arg(app.FilesFolder, file);
    return std::nullopt;
  };

  if (o.command == "printers" && !o.args.isEmpty()) {
    if (const auto missing = missingDataFile()) return usageError(*missing);
    return ChangePrinterList(app, o, [&](const QJsonObject &json, const QString &message) {
      if (o.json) printJson(JsonEnvelope(QJsonValue(), QJsonValue(), json, std::nullopt));
      else if (!o.quiet && !message.isEmpty()) out << message << Qt::endl;
    }, stop);
  }
  if (o.command == "printers") {
    if (const auto missing = missingDataFile()) return usageError(*missing);
    const PrinterListFile::Loaded list = app.printerList().loadEntries(QString());
    if (!list.error.isEmpty()) return stop(list.error, kExitFailed, list.errorKey);
    const QList<PrinterEntry> &entries = list.entries;
    if (o.json) {
      QJsonArray items;
      for (int i = 0; i < entries.size(); ++i)
        items.append(QJsonObject{{"index", i}, {"name", entries[i].name}, {"port_kind", entries[i].portKind},
                                 {"port", entries[i].portString}});
      printJson(JsonEnvelope(QJsonValue(), QJsonValue(), {{"kind", "printers"}, {"items", items}}, std::nullopt));
    } else if (!o.quiet) {
      // The fields as the list holds them, but a tab or an escape sequence in one is shown, not obeyed.
      for (int i = 0; i < entries.size(); ++i)
        out << i << '\t' << VisibleText(entries[i].name) << '\t' << VisibleText(entries[i].portKind) << '\t'
            << VisibleText(entries[i].portString) << Qt::endl;
    }
    return kExitOk;
  }

  // Everything that can be known without a printer is checked before any printer is asked.
  if (command->check)
    if (const auto problem = command->check(o)) return usageError(*problem);

  // Without a printer option, the printer of the environment.
  const bool printerNamed = o.all || !o.printers.isEmpty() || !o.model.isEmpty() || !o.port.isEmpty();
  const bool fromEnvironment = !printerNamed && command->needsPrinter && !env.defaultPrinter.isEmpty();
  if (fromEnvironment) o.printers << env.defaultPrinter;

  QList<Target> targets;
  if (!o.model.isEmpty() || !o.port.isEmpty()) {
    if (o.model.isEmpty() || o.port.isEmpty()) return usageError("--model and --port go together");
    const QString kind = portio::PortKindOf(o.port);
    if (kind.isEmpty())
      return usageError(QString("--port %1 names no port; a port is one of: %2").arg(o.port, portio::kPortStringForms));
    targets << Target{PrinterEntry{o.model, kind, o.port}, -1};
  } else {
    const PrinterListFile::Loaded list = app.printerList().loadEntries(QString());
    if (!list.error.isEmpty()) return stop(list.error, kExitFailed, list.errorKey);
    const QList<PrinterEntry> &entries = list.entries;
    if (o.all)
      for (int i = 0; i < entries.size(); ++i) targets << Target{entries[i], i};
    for (const QString &p : o.printers) {
      bool isIndex = false;
      int found = p.toInt(&isIndex);
      if (!isIndex || found < 0 || found >= entries.size()) found = -1;
      for (int i = 0; i < entries.size() && found < 0; ++i)
        if (entries[i].name == p) found = i;
      if (found < 0)
        return usageError("no printer " + p + (fromEnvironment ? " ($LABELCTL_PRINTER)" : QString()) + " in " +
                          app.printerList().path());
      targets << Target{entries[found], found};
    }
  }
  // A command that can work without a printer runs once without one when none is named.
  const bool noPrinter = targets.isEmpty() && !command->needsPrinter;
  if (noPrinter) targets << Target{};
  if (targets.isEmpty())
    return usageError("name a printer with --printer, --all, --model and --port, or $LABELCTL_PRINTER");
  if (!noPrinter)
    if (const auto missing = missingDataFile()) return usageError(*missing);
  // A model the company list does not name has no layout, commands or form of its own: what
  // would be sent is another model's.
  for (const Target &t : targets)
    if (!noPrinter && !app.CompanyPrinterNames.contains(t.entry.name))
      return usageError(QString("%1 is not a model of %2; nothing sent")
                            .arg(t.entry.name, app.FilesFolder + "CompanyPrinterList_Label.txt"));
  if (command->checkTargets && !noPrinter)
    if (const auto problem = command->checkTargets(o, targets)) return usageError(*problem);

  // The limits of this command line hold for every line it opens, and end with it.
  CommandLimits limits;
  const std::optional<int> timeoutMs = o.timeout.isEmpty() ? std::nullopt : TimeoutMs(o.timeout);
  if (timeoutMs) limits.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(*timeoutMs);
  if (o.trace) limits.trace = std::make_shared<StreamTrace>(err, errMutex);
  env.devices->setCommandLimits(limits);
  struct LimitsEnd {
    DeviceFactory *devices;
    ~LimitsEnd() { devices->setCommandLimits({}); }
  } limitsEnd{env.devices};
  auto timedOut = [&] { return limits.deadline && std::chrono::steady_clock::now() >= *limits.deadline; };

  QList<Job> jobs;
  for (const Target &t : targets) jobs.append(Job{t, CtlResult::done(), {}, {}, noPrinter});
  // Ctrl-C and SIGTERM stop every printer's work where it can stop, and the command ends with 130.
  const InterruptCancels interrupts;
  const CancelToken interrupt = interrupts.token();
  auto runJob = [&](Job &job) {
    PrinterWorker worker(*env.devices, *env.clock);  // a session of its own for each printer
    CurrentPrinter printer;
    printer.PrinterName = job.target.entry.name;
    printer.SdkModel = app.SdkModelFor(job.target.entry.name);
    printer.PortString = job.target.entry.portString;
    // Each printer starts as the main window starts: TSPL until detection says otherwise.
    printer.ProtocolKind = CommandSet::Tspl;
    QTextStream stream(&job.out);
    CommandContext cc(app, o, printer, job.target.listIndex, stream, worker);
    cc.interrupt = interrupt;
    const Status created = job.noPrinter ? Status(Done{}) : cc.run<Status>(ops::CreatePrinterObject);
    job.result = created.ok()          ? command->run(cc)
                 : created.cancelled() ? CtlResult::fail(created.failure())
                                       : CtlResult::fail(Failure::of(Failure::Cause::Unreachable, "_Err_CreatePrinter"));
    // Whatever failed once interrupted failed because of it: reported as interrupted, with what
    // was under way.
    if (interrupt.cancelled() && !job.result.ok()) job.result = Interrupted(app, job.result);
    stream.flush();
    job.written = cc.written;
  };

  // Printers that do not answer are waited for side by side, up to kMostAtOnce at a time; two
  // entries on the same port take turns. Results are printed in the order the printers were named,
  // as they are ready.
  std::mutex mutex;
  std::condition_variable changed;
  QList<int> state(jobs.size(), 0);  // 0 waiting, 1 running, 2 done
  int running = 0;
  std::vector<std::thread> threads;
  auto startable = [&]() -> int {
    if (running >= kMostAtOnce) return -1;
    for (int i = 0; i < jobs.size(); ++i) {
      if (state[i] != 0) continue;
      bool portBusy = false;
      for (int j = 0; j < jobs.size(); ++j)
        portBusy = portBusy || (state[j] == 1 && jobs[j].target.entry.portString == jobs[i].target.entry.portString);
      if (!portBusy) return i;
    }
    return -1;
  };
  int okCount = 0;
  int firstFailure = kExitOk;
  for (int printed = 0; printed < jobs.size();) {
    std::unique_lock lock(mutex);
    for (int i = startable(); i >= 0; i = startable()) {
      state[i] = 1;
      ++running;
      threads.emplace_back([&, i] {
        runJob(jobs[i]);
        std::lock_guard done(mutex);
        state[i] = 2;
        --running;
        changed.notify_all();
      });
    }
    changed.wait(lock, [&] { return state[printed] == 2 || startable() >= 0; });
    while (printed < jobs.size() && state[printed] == 2) {
      const Job &job = jobs[printed++];
      const CtlResult &r = job.result;
      const int code = ExitCodeOf(r);
      if (code == kExitOk) ++okCount;
      else if (firstFailure == kExitOk) firstFailure = code;
      // A file written to "-" comes first, byte for byte.
      if (!job.written.isEmpty()) {
        out.flush();
        if (QIODevice *device = out.device()) device->write(job.written);
        else out << QString::fromUtf8(job.written);
      }
      if (!r.ok() || !o.quiet) out << job.out;
      const QString label = VisibleText(job.target.entry.name + " (" + job.target.entry.portString + "): ");
      if (!r.ok()) {
        std::lock_guard errLock(errMutex);
        QString message = VisibleText(FailureMessage(app, r));
        if (timedOut()) message += QString(" (the --timeout of %1 s has passed)").arg(o.timeout);
        err << "labelctl: " << (jobs.size() > 1 ? label : QString()) << message << Qt::endl;
        if (code == kExitUsage && r.failure->key == QLatin1String("usage")) err << helpHint(o.command) << Qt::endl;
      }
      if (o.json) {
        QJsonObject result = r.json;
        if (r.ok() && result.isEmpty() && !r.message.isEmpty()) result.insert("message", r.message);
        printJson(JsonEnvelope(job.noPrinter ? QJsonValue() : QJsonValue(job.target.entry.name),
                               job.noPrinter ? QJsonValue() : QJsonValue(job.target.entry.portString), result,
                               r.ok() ? std::nullopt : std::optional<QJsonObject>(FailureJson(app, r))));
      } else if (r.ok() && !o.quiet && job.written.isEmpty()) {
        if (jobs.size() > 1) out << label << (r.message.isEmpty() ? QStringLiteral("OK") : r.message) << Qt::endl;
        else if (!r.message.isEmpty()) out << r.message << Qt::endl;
      }
    }
  }
  for (std::thread &t : threads) t.join();
  if (okCount == jobs.size()) return kExitOk;
  if (interrupt.cancelled()) return kExitCancelled;
  if (okCount > 0) return kExitPartial;
  return firstFailure;
}
