#pragma once
// The frame every labelctl command runs in: the options, the printer it is for, the same
// operations the windows run, and one way to turn a result into output, JSON and an exit code.
#include "ops/app_context.h"
#include "link/printer_worker.h"
#include "ops/file_manager_ops.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

class QTextStream;

namespace ctl {

// Exit statuses, documented in --help and docs/labelctl.md.
enum ExitCode {
  kExitOk = 0,
  kExitFailed = 1,        // a local failure (a file that cannot be read or written ...)
  kExitUsage = 2,         // the command line is wrong; nothing was sent
  kExitUnreachable = 3,   // the printer object or its port could not be made or opened
  kExitNoAnswer = 4,      // the printer did not answer, or answered what cannot be used
  kExitRefused = 5,       // the printer, or its command set, refused
  kExitMismatch = 6,      // read back after writing, the printer did not keep what was written
  kExitPartial = 7,       // several printers: some succeeded, some did not
  kExitCancelled = 130,   // interrupted
};

struct Options {
  QStringList printers;
  bool all = false;
  QString model, port, files;
  bool json = false, raw = false, yes = false, help = false;
  bool quiet = false;    // nothing on standard output for a success (JSON still, when asked)
  bool trace = false;    // every byte sent and received, on standard error
  bool version = false;
  QString timeout;       // seconds for the whole command
  QString file;          // send --file: the bytes to send
  bool force = false;  // a restore of another model or of an edited backup
  QString text;
  QString readCount;
  QString width, height;
  QString charset;
  QString factor, maxWidth, language;  // pictures and templates
  QString pace;  // "ack" or "fixed" (the default): how the packets of a file download follow each other
  QString command;
  QStringList args;
};

// What a command did on one printer.
struct CtlResult {
  std::optional<Failure> failure;
  QString message;   // the output line(s) on success; on failure a text that replaces the standard one
  QJsonObject json;  // the values for --json; on failure what did come (a partial answer)

  bool ok() const { return !failure; }
  static CtlResult done(const QString &message = {}, const QJsonObject &json = {}) { return {std::nullopt, message, json}; }
  static CtlResult fail(const Failure &failure, const QString &message = {}, const QJsonObject &json = {}) {
    return {failure, message, json};
  }
  // A command line that cannot be carried out; nothing was sent.
  static CtlResult usage(const QString &message) {
    return {Failure::of(Failure::Cause::Invalid, "usage"), message, {}};
  }
  // Done, except what the message names: not a success. The cause says why (no answer: 4;
  // refused by the model's form: 5).
  static CtlResult incomplete(Failure::Cause cause, const QString &message, const QJsonObject &json = {}) {
    return {Failure::of(cause, "incomplete"), message, json};
  }
  // Carries a failed Result over.
  template <class T>
  static CtlResult from(const Result<T> &r) {
    return r.ok() ? done() : fail(r.failure());
  }
};

// Compact JSON as labelctl prints it: what printers and files say cannot reach the terminal raw
// (control characters and the characters that reorder text go out as \u escapes).
QByteArray TerminalJson(const QJsonDocument &document);

// Text output escapes what came from outside with VisibleText (app/control_chars.h), value by
// value, so that the tabs and line ends of the output itself stay what they are.

// The longest --timeout, and its value in milliseconds (nothing for a value that is none).
inline constexpr int kMostTimeoutSeconds = 86400;
std::optional<int> TimeoutMs(const QString &seconds);

// The exit status of one result.
int ExitCodeOf(const CtlResult &result);
// The one message of a failure, whichever command printed it: the text of its key, ": " and the
// code when there is one, and its detail in brackets ("Could not open the port: -4").
QString FailureMessage(const AppContext &app, const CtlResult &result);
// {"key":...,"code":...,"message":...,"exit":...}; a failure without a language key gets the word
// of its cause ("no_answer", "interrupted" ...), so that the key is never empty.
QJsonObject FailureJson(const AppContext &app, const CtlResult &result);

// The version of the JSON output's shape (docs/labelctl.schema.json), printed as "schema".
inline constexpr int kJsonSchemaVersion = 1;
// The one JSON object every outcome is printed as: {"schema","ok","printer","port"} and "result"
// on success or "error" on failure; what did come before a failure is the error's "partial".
// printer and port are null for a command that ran on no printer.
QJsonObject JsonEnvelope(const QJsonValue &printer, const QJsonValue &port, const QJsonObject &result,
                         const std::optional<QJsonObject> &error);

// A printer a command runs on: its entry and its place in the printer list (-1 for one named by
// --model and --port).
struct Target {
  PrinterEntry entry;
  int listIndex = -1;
};

// One command's view of the world. Several printers run at the same time, each on a worker and
// session of its own; the application context is only read.
class CommandContext {
 public:
  CommandContext(AppContext &app, const Options &options, const CurrentPrinter &printer, int listIndex,
                 QTextStream &out, PrinterWorker &worker)
      : app(app), options(options), printer(printer), listIndex(listIndex), out(out), worker_(worker) {}

  AppContext &app;
  const Options &options;
  CurrentPrinter printer;  // what detection finds is kept here for the following steps
  int listIndex;           // the printer's place in the printer list, -1 for --model and --port
  QTextStream &out;        // this printer's own output, printed in list order before its result
  QByteArray written;      // a file written to "-": standard output, before the printer's output
  CancelToken interrupt;   // set by Ctrl-C or SIGTERM (ctl/interrupts.h)

  // Runs an operation for the printer on its own worker and waits for it; an interrupt stops it
  // where the operation allows (the bytes under way are sent whole), and once interrupted no
  // further operation starts.
  template <class R>
  R run(const std::function<R(PrinterLink &)> &op) {
    if (interrupt.cancelled()) return R(CancelledFailure());
    std::optional<R> result;
    worker_.runAndWait([&](Session &session) {
      PrinterLink link(session, app.clock(), app.modelLists, printer, interrupt);
      result.emplace(op(link));
    });
    if (!result) return R(CancelledFailure());  // the worker was stopping: nothing ran
    return std::move(*result);
  }
  QString text(const char *key) const { return app.LangText(QString::fromLatin1(key)); }
  bool inList(const char *key) const { return app.modelLists.contains(QString::fromLatin1(key), printer.PrinterName); }

 private:
  PrinterWorker &worker_;
};

// The end of a command's one printer call: whichever way the job leaves (a failure, an interrupt,
// an early return), `letGo` runs on its link once, so that no port the command opened outlives
// the call. A path whose operation has let the port go already may dismiss it.
class PortLetGo {
 public:
  using LetGo = Status (*)(PrinterLink &);
  PortLetGo(PrinterLink &link, LetGo letGo) : link_(link), letGo_(letGo) {}
  ~PortLetGo() {
    if (letGo_) letGo_(link_);
  }
  PortLetGo(const PortLetGo &) = delete;
  PortLetGo &operator=(const PortLetGo &) = delete;
  void dismiss() { letGo_ = nullptr; }

 private:
  PrinterLink &link_;
  LetGo letGo_;
};

// Runs `work` as the command's one printer call, `letGo` run on its link whichever way it ends.
template <class R>
R RunThenLetGo(CommandContext &c, PortLetGo::LetGo letGo, const std::function<R(PrinterLink &)> &work) {
  return c.run<R>([&work, letGo](PrinterLink &link) -> R {
    const PortLetGo guard(link, letGo);
    return work(link);
  });
}

// RunThenLetGo for the steps of the file manager and the font window, which hold the port and
// may leave it held when they fail: it is released however the call ends.
template <class R>
R RunReleased(CommandContext &c, const std::function<R(PrinterLink &)> &work) {
  return RunThenLetGo<R>(c, ops::ReleasePort, work);
}

// Runs jobs 0 to ports.size() - 1, each on a thread of its own, up to `mostAtOnce` at a time and
// never two with the same port string at once (those take turns, in order). `finished` is called
// on the calling thread in job order, for each job as soon as it and every job before it are done;
// returns once all are.
void RunSideBySide(const QStringList &ports, int mostAtOnce, const std::function<void(qsizetype)> &run,
                   const std::function<void(qsizetype)> &finished);

// Writes a file the command produces with the one save helper, or to standard output when
// the path is "-"; the error text, or nothing.
std::optional<QString> SaveOutput(CommandContext &c, const QString &path, const QByteArray &bytes);

using CommandHandler = std::function<CtlResult(CommandContext &)>;

// Checks the command line before any printer is asked anything: the reason it cannot be
// carried out, or nothing.
using CommandCheck = std::function<std::optional<QString>(const Options &)>;
// The same once the printers are known, before any of them is asked anything.
using TargetsCheck = std::function<std::optional<QString>(const Options &, const QList<Target> &)>;

struct Command {
  Command(QString name, QString usage, bool needsPrinter, CommandHandler run, QStringList flags = {},
          QStringList valueOptions = {}, CommandCheck check = nullptr, TargetsCheck checkTargets = nullptr)
      : name(std::move(name)),
        usage(std::move(usage)),
        needsPrinter(needsPrinter),
        run(std::move(run)),
        flags(std::move(flags)),
        valueOptions(std::move(valueOptions)),
        check(std::move(check)),
        checkTargets(std::move(checkTargets)) {}

  QString name;
  QString usage;     // the usage line(s) of --help
  bool needsPrinter = true;  // false: runs once without a printer when none is named
  CommandHandler run;
  // Options of this command alone, written after the command word and handed to it in `args` as
  // typed; there they mean the command's option even where a printer option has the same name
  // (`files delete --all` deletes every file of one printer, it does not name every printer).
  QStringList flags;         // without a value
  QStringList valueOptions;  // followed by a value
  CommandCheck check;        // optional
  TargetsCheck checkTargets;  // optional
};

// Every command, in the order --help lists them.
const QList<Command> &Commands();

// The printer commands of the main window (commands.cpp), the parameter commands (params.cpp),
// the user-font and update-file downloads (downloads.cpp), the TSPL memory commands (files.cpp),
// the file manager's commands with picture conversion (storage_cmds.cpp) and the stored fonts and
// storage figures (fonts.cpp).
QList<Command> FunctionCommands();
QList<Command> ParamCommands();
// Settings as code for many printers (apply.cpp).
QList<Command> ApplyCommands();
QList<Command> DownloadCommands();
QList<Command> FileCommands();
QList<Command> StorageCommands();
QList<Command> FontCommands();
// The options every command takes (for completion).
const QStringList &GlobalOptions();
// labelctl __complete WHAT [WORDS...] (completion.cpp): the candidates the shell completion
// scripts offer, one a line. WHAT is "commands", "options [COMMAND]", "printers" (the list's
// names) or "fields WORDS..." (the field names of the form of the printer the words name).
int Complete(const AppContext &app, const QStringList &words, const QString &defaultPrinter, QTextStream &out);
// The connection doctor (doctor.cpp).
QList<Command> DoctorCommands();
// Finding printers (discover.cpp).
QList<Command> DiscoverCommands();

}  // namespace ctl
