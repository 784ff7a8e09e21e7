// labelctl: options, the printers a command runs on, and what it prints and returns.
#include "ctl/cli.h"

#include "app/services.h"
#include "ctl/labelctl.h"
#include "link/port_string.h"
#include "ops/printer_functions.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QTextStream>

namespace ctl {

namespace {

constexpr const char *kUsageHead =
    "usage: labelctl [--files DIR] [--printer INDEX|NAME ... | --all | --model NAME --port PORT] [--json] COMMAND [ARGS]\n"
    "       labelctl --version\n";

constexpr const char *kUsageTail =
    "\n"
    "Several --printer options, or --all, run the command on each printer in turn, one result\n"
    "per printer. With --json every outcome is one JSON object (one line per printer).\n"
    "\n"
    "exit status: 0 success; 1 local failure (a file); 2 usage error, nothing sent; 3 printer not\n"
    "reachable; 4 the printer did not answer or answered wrongly; 5 refused by the printer or its\n"
    "command set; 6 read back, the printer did not keep what was written; 7 several printers, some\n"
    "failed.\n";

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
class NoPorts : public PortEnumerator {
 public:
  QStringList ports(const QString &) override { return {}; }
};
class NoFiles : public FileChooser {
 public:
  QString openFile(QWidget *, const QString &, const QString &) override { return {}; }
};

const Command *Find(const QString &name) {
  for (const Command &c : Commands())
    if (c.name == name) return &c;
  return nullptr;
}

// Parses the command line; an error text, or nothing.
std::optional<QString> Parse(const QStringList &arguments, Options *o) {
  QStringList positional;
  for (int i = 0; i < arguments.size(); ++i) {
    const QString &a = arguments[i];
    // After the command word, the command's own options come first.
    if (const Command *own = positional.isEmpty() ? nullptr : Find(positional.first())) {
      if (own->flags.contains(a)) {
        positional << a;
        continue;
      }
      if (own->valueOptions.contains(a)) {
        if (i + 1 >= arguments.size()) return a + " needs a value";
        positional << a << arguments[++i];
        continue;
      }
    }
    auto value = [&](QString *into) -> bool {
      if (i + 1 >= arguments.size()) return false;
      *into = arguments[++i];
      return true;
    };
    QString v;
    bool ok = true;
    if (a == "--help" || a == "-h") o->help = true;
    else if (a == "--printer") ok = value(&v), o->printers << v;
    else if (a == "--all") o->all = true;
    else if (a == "--model") ok = value(&o->model);
    else if (a == "--port") ok = value(&o->port);
    else if (a == "--files") ok = value(&o->files);
    else if (a == "--json") o->json = true;
    else if (a == "--raw") o->raw = true;
    else if (a == "--yes") o->yes = true;
    else if (a == "--text") ok = value(&o->text);
    else if (a == "--read") ok = value(&o->readCount);
    else if (a == "--width") ok = value(&o->width);
    else if (a == "--height") ok = value(&o->height);
    else if (a == "--charset") ok = value(&o->charset);
    else if (a == "--factor") ok = value(&o->factor);
    else if (a == "--max-width") ok = value(&o->maxWidth);
    else if (a == "--language") ok = value(&o->language);
    else if (a.startsWith("--")) return "unknown option " + a;
    else positional << a;
    if (!ok) return a + " needs a value";
  }
  if (o->printers.contains(QString())) o->printers.removeAll(QString());
  o->command = positional.isEmpty() ? QString() : positional.takeFirst();
  o->args = positional;
  return std::nullopt;
}

}  // namespace

const QList<Command> &Commands() {
  static const QList<Command> all = [] {
    QList<Command> list;
    list << Command{"printers", "  printers [--json]                 the printer list: index, name, port kind, port string\n",
                    false, nullptr};
    list += FunctionCommands();
    list += ParamCommands();
    list += DownloadCommands();
    list += FileCommands();
    list += StorageCommands();
    list += FontCommands();
    list += DoctorCommands();
    return list;
  }();
  return all;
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
  QString text = f.key.isEmpty() ? QString() : app.LangText(f.key);
  if (text.isEmpty()) text = f.key;
  if (f.code != 0) text += ": " + QString::number(f.code);
  if (!f.detail.isEmpty()) text += text.isEmpty() ? f.detail : " (" + f.detail + ")";
  return text;
}

QJsonObject FailureJson(const AppContext &app, const CtlResult &result) {
  QJsonObject error{{"message", FailureMessage(app, result)}, {"exit", ExitCodeOf(result)}};
  if (result.failure) {
    error.insert("key", result.failure->key);
    error.insert("code", result.failure->code);
    if (!result.failure->detail.isEmpty()) error.insert("detail", result.failure->detail);
  }
  return error;
}

}  // namespace ctl

using namespace ctl;

int RunLabelctl(const QStringList &arguments, const CtlEnvironment &env, const FolderEnvironment &folders,
                QTextStream &out, QTextStream &err) {
  Options o;
  if (const auto problem = Parse(arguments, &o)) {
    err << "labelctl: " << *problem << "\n" << FullUsage();
    return kExitUsage;
  }
  if (o.help) {
    out << CommandHelp(o.command);
    return kExitOk;
  }
  const Command *command = Find(o.command);
  if (!command) {
    if (!o.command.isEmpty()) err << "labelctl: unknown command " << o.command << "\n";
    err << FullUsage();
    return kExitUsage;
  }

  NoMessages messages;
  NoFiles files;
  NoPrograms programs;
  NoPorts ports;
  Services services{&messages, &files, env.clock, &programs, &ports, env.devices};
  AppContext app(LocateFolders(env.appFolder, folders, o.files), services);
  app.Start({"labelctl"}, env.systemLanguageId);

  auto printJson = [&](const QJsonObject &object) {
    out << QJsonDocument(object).toJson(QJsonDocument::Compact) << Qt::endl;
  };

  if (o.command == "printers") {
    const auto entries = app.printerList().load(QString());
    if (o.json) {
      QJsonArray list;
      for (int i = 0; i < entries.size(); ++i)
        list.append(QJsonObject{{"index", i}, {"name", entries[i].name}, {"portKind", entries[i].portKind},
                                {"port", entries[i].portString}});
      out << QJsonDocument(list).toJson(QJsonDocument::Compact) << Qt::endl;
    } else {
      for (int i = 0; i < entries.size(); ++i)
        out << i << '\t' << entries[i].name << '\t' << entries[i].portKind << '\t' << entries[i].portString << Qt::endl;
    }
    return kExitOk;
  }

  // What one command did, for one printer (`t`) or for none.
  auto report = [&](const CtlResult &r, const PrinterEntry *t, bool several) {
    if (o.json) {
      QJsonObject object{{"ok", r.ok()}};
      if (t) {
        object.insert("printer", t->name);
        object.insert("port", t->portString);
      }
      if (r.ok()) {
        for (auto it = r.json.begin(); it != r.json.end(); ++it) object.insert(it.key(), it.value());
        if (r.json.isEmpty() && !r.message.isEmpty()) object.insert("message", r.message);
      } else {
        // A failure may carry values too (the doctor's checks).
        for (auto it = r.json.begin(); it != r.json.end(); ++it) object.insert(it.key(), it.value());
        object.insert("error", FailureJson(app, r));
      }
      printJson(object);
      return;
    }
    const QString label = t && several ? t->name + " (" + t->portString + "): " : QString();
    if (r.ok()) {
      if (several) out << label << (r.message.isEmpty() ? QStringLiteral("OK") : r.message) << Qt::endl;
      else if (!r.message.isEmpty()) out << r.message << Qt::endl;
    } else {
      err << "labelctl: " << label << FailureMessage(app, r) << Qt::endl;
    }
  };


  // The printers to run on.
  auto usageError = [&](const QString &message) {
    if (o.json) printJson({{"ok", false}, {"error", QJsonObject{{"message", message}, {"exit", kExitUsage}}}});
    else err << "labelctl: " << message << Qt::endl;
    return kExitUsage;
  };
  QList<PrinterEntry> targets;
  if (!o.model.isEmpty() || !o.port.isEmpty()) {
    if (o.model.isEmpty() || o.port.isEmpty()) return usageError("--model and --port go together");
    const QString kind = portio::PortKindOf(o.port);
    if (kind.isEmpty()) return usageError("--port " + o.port + " names no port (USB, COMn,BAUDRATE_r, LPTn, NET,a.b.c.d)");
    targets << PrinterEntry{o.model, kind, o.port};
  } else {
    const auto entries = app.printerList().load(QString());
    if (o.all) targets = entries;
    for (const QString &p : o.printers) {
      bool isIndex = false;
      const int index = p.toInt(&isIndex);
      const PrinterEntry *found = nullptr;
      if (isIndex && index >= 0 && index < entries.size()) found = &entries[index];
      for (const auto &e : entries)
        if (!found && e.name == p) found = &e;
      if (!found) return usageError("no printer " + p + " in " + app.printerList().path());
      targets << *found;
    }
  }
  // A command that can work without a printer runs once without one when none is named.
  const bool noPrinter = targets.isEmpty() && !command->needsPrinter;
  if (noPrinter) targets << PrinterEntry{};
  if (targets.isEmpty()) return usageError("name a printer with --printer, --all or --model and --port");

  int okCount = 0;
  int firstFailure = kExitOk;
  for (const PrinterEntry &t : targets) {
    CurrentPrinter printer;
    printer.PrinterName = t.name;
    printer.SdkModel = app.SdkModelFor(t.name);
    printer.PortString = t.portString;
    // Each printer starts as the main window starts: TSPL until detection says otherwise.
    printer.ProtocolKind = CommandSet::Tspl;
    CommandContext cc(app, o, printer, out);
    CtlResult r = noPrinter || app.RunNow<Status>(printer, ops::CreatePrinterObject).ok()
                      ? command->run(cc)
                      : CtlResult::fail(Failure::of(Failure::Cause::Unreachable, "_Err_CreatePrinter"));
    const int code = ExitCodeOf(r);
    if (code == kExitOk) ++okCount;
    else if (firstFailure == kExitOk) firstFailure = code;

    report(r, noPrinter ? nullptr : &t, targets.size() > 1);
  }
  if (okCount == targets.size()) return kExitOk;
  if (okCount > 0) return kExitPartial;
  return firstFailure;
}
