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
#include <QSet>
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

namespace {

// The jobs of RunSideBySide and which of them run; the calling thread waits on it.
class SideBySide {
 public:
  SideBySide(const QStringList &ports, int mostAtOnce, const std::function<void(qsizetype)> &run)
      : ports_(ports), mostAtOnce_(mostAtOnce), run_(run), state_(ports.size(), State::Waiting) {}

  // Starts what may start and waits until job `next` is done or another may start; the first
  // job from `next` on that is not done yet.
  qsizetype startAndWait(qsizetype next) {
    std::unique_lock lock(mutex_);
    startWhatMay();
    changed_.wait(lock, [&] { return state_[next] == State::Done || startable() >= 0; });
    while (next < ports_.size() && state_[next] == State::Done) ++next;
    return next;
  }

  void joinAll() {
    for (std::thread &t : threads_) t.join();
  }

 private:
  enum class State { Waiting, Running, Done };

  // The first waiting job that may start now, or -1. Under the lock.
  qsizetype startable() const {
    if (running_ >= mostAtOnce_) return -1;
    for (qsizetype i = 0; i < ports_.size(); ++i)
      if (state_[i] == State::Waiting && !busyPorts_.contains(ports_[i])) return i;
    return -1;
  }

  // Starts every job that may start now. Under the lock.
  void startWhatMay() {
    for (qsizetype i = startable(); i >= 0; i = startable()) {
      state_[i] = State::Running;
      ++running_;
      busyPorts_.insert(ports_[i]);
      threads_.emplace_back([this, i] {
        run_(i);
        std::lock_guard done(mutex_);
        state_[i] = State::Done;
        --running_;
        busyPorts_.remove(ports_[i]);
        changed_.notify_all();
      });
    }
  }

  const QStringList &ports_;
  const int mostAtOnce_;
  const std::function<void(qsizetype)> &run_;
  std::vector<State> state_;
  int running_ = 0;
  QSet<QString> busyPorts_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> threads_;
};

}  // namespace

void RunSideBySide(const QStringList &ports, int mostAtOnce, const std::function<void(qsizetype)> &run,
                   const std::function<void(qsizetype)> &finished) {
  SideBySide jobs(ports, mostAtOnce, run);
  for (qsizetype next = 0; next < ports.size();) {
    const qsizetype ready = jobs.startAndWait(next);
    for (; next < ready; ++next) finished(next);
  }
  jobs.joinAll();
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

namespace {

// What a command line prints besides the printers' results: its usage errors and refusals on
// standard error (and as a JSON line with --json), and the JSON lines themselves.
class CommandOutput {
 public:
  CommandOutput(QTextStream &out, QTextStream &err, const QStringList &arguments, const Options &o)
      : out(out), err(err), arguments_(arguments), options_(o), json_(arguments.contains("--json")) {}

  QTextStream &out;
  QTextStream &err;
  std::mutex errMutex;  // the trace writes from the printers' workers

  void printJson(const QJsonObject &object) { out << TerminalJson(QJsonDocument(object)) << Qt::endl; }

  // The second line of a usage error: where the whole usage is.
  static QString helpHint(const QString &command) {
    return command.isEmpty() ? QStringLiteral("labelctl: see \"labelctl help\" for the commands")
                             : QString("labelctl: see \"labelctl help %1\"").arg(command);
  }

  // A command line that cannot be carried out: one message, on standard error, and as JSON.
  int stop(const QString &message, int exit, const QString &key) {
    {
      std::lock_guard lock(errMutex);
      err << "labelctl: " << VisibleText(message) << "\n";
      if (exit == kExitUsage)
        err << helpHint(options_.command.isEmpty() ? CommandWord(arguments_) : options_.command) << "\n";
      err.flush();
    }
    if (json_)
      printJson(JsonEnvelope(QJsonValue(), QJsonValue(), {},
                             QJsonObject{{"key", key.isEmpty() ? QStringLiteral("failed") : key},
                                         {"code", 0}, {"message", message}, {"exit", exit}}));
    return exit;
  }
  int usageError(const QString &message) { return stop(message, kExitUsage, "usage"); }

 private:
  const QStringList &arguments_;
  const Options &options_;
  // Known before parsing, so that even a malformed command line answers in JSON when asked to.
  const bool json_;
};

// The data folder of a completion request (--files DIR or --files=DIR, the last one counting):
// only it matters there, for the printer list and the forms.
QString CompletionDataFolder(const QStringList &arguments) {
  QString folder;
  for (int i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == QLatin1String("--files")) folder = arguments.value(i + 1);
    else if (arguments[i].startsWith(QLatin1String("--files="))) folder = arguments[i].mid(8);
  }
  return folder;
}

// The services labelctl gives the shared core: no window asks anything, and USB printers and
// serial adapters are where the link finds them ($LABELTOOL_USB_FOLDER ...).
struct CtlServices {
  explicit CtlServices(const CtlEnvironment &env)
      : ports(portio::LinkSettings::fromEnvironment()),
        services{&messages, &files, env.clock, &programs, &ports, env.devices} {}
  NoMessages messages;
  NoFiles files;
  NoPrograms programs;
  DevicePorts ports;
  Services services;
};

// Without the data files a model would silently get another model's layout and commands, and
// the printer list of a mistyped --files would read as empty.
std::optional<QString> MissingDataFile(const AppContext &app) {
  for (const char *file : kNeededDataFiles)
    if (!QFileInfo(app.FilesFolder + file).isFile())
      return QString("the data folder %1 has no %2; nothing sent").arg(app.FilesFolder, file);
  return std::nullopt;
}

// printers: the list, a printer a line as the list holds the fields, but a tab or an escape
// sequence in one is shown, not obeyed.
int ListPrinters(AppContext &app, const Options &o, CommandOutput &io) {
  const PrinterListFile::Loaded list = app.printerList().loadEntries(QString());
  if (!list.error.isEmpty()) return io.stop(list.error, kExitFailed, list.errorKey);
  const QList<PrinterEntry> &entries = list.entries;
  if (o.json) {
    QJsonArray items;
    for (int i = 0; i < entries.size(); ++i)
      items.append(QJsonObject{{"index", i}, {"name", entries[i].name}, {"port_kind", entries[i].portKind},
                               {"port", entries[i].portString}});
    io.printJson(JsonEnvelope(QJsonValue(), QJsonValue(), {{"kind", "printers"}, {"items", items}}, std::nullopt));
  } else if (!o.quiet) {
    for (int i = 0; i < entries.size(); ++i)
      io.out << i << '\t' << VisibleText(entries[i].name) << '\t' << VisibleText(entries[i].portKind) << '\t'
             << VisibleText(entries[i].portString) << Qt::endl;
  }
  return kExitOk;
}

// printers [add|modify|delete ...]: the printer list shown or changed; no printer is asked.
int PrinterListCommand(AppContext &app, const Options &o, CommandOutput &io) {
  if (const auto missing = MissingDataFile(app)) return io.usageError(*missing);
  if (o.args.isEmpty()) return ListPrinters(app, o, io);
  return ChangePrinterList(
      app, o,
      [&](const QJsonObject &json, const QString &message) {
        if (o.json) io.printJson(JsonEnvelope(QJsonValue(), QJsonValue(), json, std::nullopt));
        else if (!o.quiet && !message.isEmpty()) io.out << message << Qt::endl;
      },
      [&](const QString &message, int exit, const QString &key) { return io.stop(message, exit, key); });
}

// The printers a command runs on.
struct Targets {
  QList<Target> list;
  bool noPrinter = false;  // a command that can work without a printer, named none: one empty target
};

// The printers --all and the --printer options name (an index or a name of the list); the exit
// status when one names no printer of the list.
std::optional<int> ListedTargets(AppContext &app, const Options &o, bool fromEnvironment, CommandOutput &io,
                                 QList<Target> *targets) {
  const PrinterListFile::Loaded list = app.printerList().loadEntries(QString());
  if (!list.error.isEmpty()) return io.stop(list.error, kExitFailed, list.errorKey);
  const QList<PrinterEntry> &entries = list.entries;
  if (o.all)
    for (int i = 0; i < entries.size(); ++i) *targets << Target{entries[i], i};
  for (const QString &p : o.printers) {
    bool isIndex = false;
    int found = p.toInt(&isIndex);
    if (!isIndex || found < 0 || found >= entries.size()) found = -1;
    for (int i = 0; i < entries.size() && found < 0; ++i)
      if (entries[i].name == p) found = i;
    if (found < 0)
      return io.usageError("no printer " + p + (fromEnvironment ? " ($LABELCTL_PRINTER)" : QString()) + " in " +
                           app.printerList().path());
    *targets << Target{entries[found], found};
  }
  return std::nullopt;
}

// The printers the options name: --model and --port, or those of the list.
std::optional<int> NamedTargets(AppContext &app, const Options &o, bool fromEnvironment, CommandOutput &io,
                                QList<Target> *targets) {
  if (o.model.isEmpty() && o.port.isEmpty()) return ListedTargets(app, o, fromEnvironment, io, targets);
  if (o.model.isEmpty() || o.port.isEmpty()) return io.usageError("--model and --port go together");
  const QString kind = portio::PortKindOf(o.port);
  if (kind.isEmpty())
    return io.usageError(QString("--port %1 names no port; a port is one of: %2").arg(o.port, portio::kPortStringForms));
  *targets << Target{PrinterEntry{o.model, kind, o.port}, -1};
  return std::nullopt;
}

// Chooses the printers the command runs on (without a printer option, $LABELCTL_PRINTER) and
// makes every check that needs no printer's answer: nothing is sent before they all pass. The
// exit status when one fails.
std::optional<int> ChooseTargets(AppContext &app, const CtlEnvironment &env, const Command &command, Options *o,
                                 CommandOutput &io, Targets *targets) {
  if (command.check)
    if (const auto problem = command.check(*o)) return io.usageError(*problem);
  const bool printerNamed = o->all || !o->printers.isEmpty() || !o->model.isEmpty() || !o->port.isEmpty();
  const bool fromEnvironment = !printerNamed && command.needsPrinter && !env.defaultPrinter.isEmpty();
  if (fromEnvironment) o->printers << env.defaultPrinter;
  if (const auto refused = NamedTargets(app, *o, fromEnvironment, io, &targets->list)) return refused;

  targets->noPrinter = targets->list.isEmpty() && !command.needsPrinter;
  if (targets->noPrinter) {
    targets->list << Target{};
    return std::nullopt;
  }
  if (targets->list.isEmpty())
    return io.usageError("name a printer with --printer, --all, --model and --port, or $LABELCTL_PRINTER");
  if (const auto missing = MissingDataFile(app)) return io.usageError(*missing);
  // A model the company list does not name has no layout, commands or form of its own: what
  // would be sent is another model's.
  for (const Target &t : targets->list)
    if (!app.CompanyPrinterNames.contains(t.entry.name))
      return io.usageError(QString("%1 is not a model of %2; nothing sent")
                               .arg(t.entry.name, app.FilesFolder + "CompanyPrinterList_Label.txt"));
  if (command.checkTargets)
    if (const auto problem = command.checkTargets(*o, targets->list)) return io.usageError(*problem);
  return std::nullopt;
}

// The limits of this command line (--timeout, --trace) hold for every line it opens while this
// lives, and end with it.
class LimitsInForce {
 public:
  LimitsInForce(DeviceFactory *devices, const Options &o, CommandOutput &io) : devices_(devices) {
    const std::optional<int> timeoutMs = o.timeout.isEmpty() ? std::nullopt : TimeoutMs(o.timeout);
    if (timeoutMs) limits_.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(*timeoutMs);
    if (o.trace) limits_.trace = std::make_shared<StreamTrace>(io.err, io.errMutex);
    devices_->setCommandLimits(limits_);
  }
  ~LimitsInForce() { devices_->setCommandLimits({}); }
  LimitsInForce(const LimitsInForce &) = delete;
  LimitsInForce &operator=(const LimitsInForce &) = delete;

  bool timedOut() const { return limits_.deadline && std::chrono::steady_clock::now() >= *limits_.deadline; }

 private:
  DeviceFactory *devices_;
  CommandLimits limits_;
};

// The printer a target stands for, as the main window starts with it: TSPL until detection says
// otherwise.
CurrentPrinter PrinterOf(const AppContext &app, const Target &target) {
  CurrentPrinter printer;
  printer.PrinterName = target.entry.name;
  printer.SdkModel = app.SdkModelFor(target.entry.name);
  printer.PortString = target.entry.portString;
  printer.ProtocolKind = CommandSet::Tspl;
  return printer;
}

// One printer's run, on a worker and session of its own: the printer object made, then the
// command. What it prints is kept in the job until its turn.
void RunJob(AppContext &app, const Options &o, const Command &command, const CtlEnvironment &env,
            const CancelToken &interrupt, Job &job) {
  PrinterWorker worker(*env.devices, *env.clock);
  QTextStream stream(&job.out);
  CommandContext cc(app, o, PrinterOf(app, job.target), job.target.listIndex, stream, worker);
  cc.interrupt = interrupt;
  const Status created = job.noPrinter ? Status(Done{}) : cc.run<Status>(ops::CreatePrinterObject);
  job.result = created.ok()          ? command.run(cc)
               : created.cancelled() ? CtlResult::fail(created.failure())
                                     : CtlResult::fail(Failure::of(Failure::Cause::Unreachable, "_Err_CreatePrinter"));
  // Whatever failed once interrupted failed because of it: reported as interrupted, with what
  // was under way.
  if (interrupt.cancelled() && !job.result.ok()) job.result = Interrupted(app, job.result);
  stream.flush();
  job.written = cc.written;
}

// Prints one printer's result when its turn comes: a file written to "-" first, byte for byte,
// what the command printed on the way, a failure on standard error, and the outcome as a line
// or a JSON object.
class ResultPrinter {
 public:
  ResultPrinter(const AppContext &app, const Options &o, CommandOutput &io, const LimitsInForce &limits, bool several)
      : app_(app), o_(o), io_(io), limits_(limits), several_(several) {}

  void print(const Job &job) {
    const CtlResult &r = job.result;
    printWritten(job.written);
    if (!r.ok() || !o_.quiet) io_.out << job.out;
    const QString label = VisibleText(job.target.entry.name + " (" + job.target.entry.portString + "): ");
    if (!r.ok()) printFailure(r, label);
    if (o_.json) printJson(job);
    else if (r.ok() && !o_.quiet && job.written.isEmpty()) printDone(r, label);
  }

 private:
  void printWritten(const QByteArray &written) {
    if (written.isEmpty()) return;
    io_.out.flush();
    if (QIODevice *device = io_.out.device()) device->write(written);
    else io_.out << QString::fromUtf8(written);
  }

  void printFailure(const CtlResult &r, const QString &label) {
    std::lock_guard errLock(io_.errMutex);
    QString message = VisibleText(FailureMessage(app_, r));
    if (limits_.timedOut()) message += QString(" (the --timeout of %1 s has passed)").arg(o_.timeout);
    io_.err << "labelctl: " << (several_ ? label : QString()) << message << Qt::endl;
    if (ExitCodeOf(r) == kExitUsage && r.failure->key == QLatin1String("usage"))
      io_.err << CommandOutput::helpHint(o_.command) << Qt::endl;
  }

  void printJson(const Job &job) {
    const CtlResult &r = job.result;
    QJsonObject result = r.json;
    if (r.ok() && result.isEmpty() && !r.message.isEmpty()) result.insert("message", r.message);
    io_.printJson(JsonEnvelope(job.noPrinter ? QJsonValue() : QJsonValue(job.target.entry.name),
                               job.noPrinter ? QJsonValue() : QJsonValue(job.target.entry.portString), result,
                               r.ok() ? std::nullopt : std::optional<QJsonObject>(FailureJson(app_, r))));
  }

  void printDone(const CtlResult &r, const QString &label) {
    if (several_) io_.out << label << (r.message.isEmpty() ? QStringLiteral("OK") : r.message) << Qt::endl;
    else if (!r.message.isEmpty()) io_.out << r.message << Qt::endl;
  }

  const AppContext &app_;
  const Options &o_;
  CommandOutput &io_;
  const LimitsInForce &limits_;
  const bool several_;
};

// The exit status of all the results: success when every printer succeeded, else 130 when
// interrupted, 7 when some succeeded, else the first failure's.
class ExitTally {
 public:
  void add(const CtlResult &result) {
    ++count_;
    const int code = ExitCodeOf(result);
    if (code == kExitOk) ++ok_;
    else if (firstFailure_ == kExitOk) firstFailure_ = code;
  }
  int status(bool interrupted) const {
    if (ok_ == count_) return kExitOk;
    if (interrupted) return kExitCancelled;
    if (ok_ > 0) return kExitPartial;
    return firstFailure_;
  }

 private:
  int count_ = 0;
  int ok_ = 0;
  int firstFailure_ = kExitOk;
};

// Runs the command on every target and prints the results in the order the printers were named;
// the exit status of them all. Ctrl-C and SIGTERM stop every printer's work where it can stop.
int RunOnTargets(AppContext &app, const Options &o, const Command &command, const CtlEnvironment &env,
                 const Targets &targets, const LimitsInForce &limits, CommandOutput &io) {
  QList<Job> jobs;
  for (const Target &t : targets.list) jobs.append(Job{t, CtlResult::done(), {}, {}, targets.noPrinter});
  const InterruptCancels interrupts;
  const CancelToken interrupt = interrupts.token();
  ResultPrinter printer(app, o, io, limits, jobs.size() > 1);
  ExitTally tally;
  QStringList ports;
  for (const Job &job : jobs) ports << job.target.entry.portString;
  Job *const job = jobs.data();  // each worker touches its own job only
  RunSideBySide(
      ports, kMostAtOnce, [&](qsizetype i) { RunJob(app, o, command, env, interrupt, job[i]); },
      [&](qsizetype i) {
        printer.print(job[i]);
        tally.add(job[i].result);
      });
  return tally.status(interrupt.cancelled());
}

}  // namespace

int RunLabelctl(const QStringList &arguments, const CtlEnvironment &env, const FolderEnvironment &folders,
                QTextStream &out, QTextStream &err) {
  Options o;
  CommandOutput io(out, err, arguments, o);
  // The candidates of shell completion; not listed in the help.
  const bool completing = arguments.value(0) == QLatin1String("__complete");
  if (completing) o.files = CompletionDataFolder(arguments);
  else if (const auto problem = Parse(arguments, &o)) return io.usageError(*problem);
  if (o.version) {
    out << "labelctl " << env.version << Qt::endl;
    return kExitOk;
  }
  if (o.help) {
    out << CommandHelp(o.command);
    return kExitOk;
  }
  const Command *command = Find(o.command);
  if (!command && !completing) return io.usageError(o.command.isEmpty() ? "no command" : "unknown command " + o.command);
  if (o.json && o.args.contains("-")) return io.usageError("- writes to standard output, which --json uses");

  CtlServices services(env);
  AppContext app(LocateFolders(env.appFolder, folders, o.files), services.services);
  app.Start({"labelctl"}, env.systemLanguageId);
  if (completing) return Complete(app, arguments.mid(1), env.defaultPrinter, out);
  if (o.command == "printers") return PrinterListCommand(app, o, io);

  Targets targets;
  if (const auto refused = ChooseTargets(app, env, *command, &o, io, &targets)) return *refused;
  const LimitsInForce limits(env.devices, o, io);
  return RunOnTargets(app, o, *command, env, targets, limits, io);
}
