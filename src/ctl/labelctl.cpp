/*
 * Runs one labelctl command line against one or more label printers and turns the outcomes into
 * result lines and an exit status. RunLabelctl sorts the arguments into Options and hands them to
 * Ctl, which builds an AppContext with services that need no window and works through the chosen
 * printers in turn. For each printer select() has to come before runOn(), because the commands
 * take the name, port string and ProtocolKind from the shared ctx_->current and talk through the
 * one session. Settings take one of two paths: a whole parameter block that is read, changed,
 * written and read back, or named variables sent one at a time.
 */
#include "ctl/labelctl.h"

#include "app/ansi_codepage.h"
#include "app/app_context.h"
#include "app/services.h"
#include "diag/console_codec.h"
#include "diag/printer_info.h"
#include "diag/printer_queries.h"
#include "diag/test_text.h"
#include "paraset/block_layouts.h"
#include "paraset/form_dispatch.h"
#include "paraset/option_lists.h"
#include "paraset/variable_rules.h"
#include "protocol/param_block.h"
#include "protocol/printer_functions.h"
#include "protocol/variable_protocol.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>
#include <functional>
#include <map>

namespace {

// CommandHelp searches this text line by line, so its layout matters: a command is found at the
// start of a line or right after "| ".
constexpr const char *kUsage =
    "usage: labelctl [--files DIR] [--printer INDEX|NAME ... | --all | --model NAME --port PORT] COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  printers                          the printer list with index, name, port kind and port string\n"
    "  test                              connection test\n"
    "  config-page | learn | module-test the main window's functions\n"
    "  factory-reset --yes               restore the factory settings\n"
    "  detect                            the command set the printer speaks (ProtocolKind)\n"
    "  info [--json]                     serial number, production date, printed length, firmware\n"
    "  params get [--json] [--raw]       the stored settings, every field by name\n"
    "  params set FIELD=VALUE ...        change the named fields, write, read back\n"
    "  params backup FILE                all settings to a file\n"
    "  params restore FILE [--yes]       show what a backup changes; with --yes write it\n"
    "  getvar NAME | setvar NAME VALUE | do NAME [ARG...]   named variables (variable-protocol printers)\n"
    "  send HEX | --text TEXT [--read N] raw bytes; replies in hexadecimal\n"
    "  print-text TEXT [--width MM --height MM]   the test text\n"
    "\n"
    "Several --printer options, or --all, run the command on each printer in turn, one result\n"
    "line per printer. Exit status 0 when all succeeded, 1 when one failed, 2 for a usage error.\n";

// The usage lines of one command (all of them for an unknown or no command).
QString CommandHelp(const QString &command) {
  const QString usage = QString::fromLatin1(kUsage);
  if (command.isEmpty()) return usage;
  QStringList lines;
  for (const QString &line : usage.split('\n')) {
    const QString t = line.trimmed();
    // The last test finds commands that share a line: "learn" is matched by "| learn" in the
    // config-page line. "params" matches at the start of four lines and gets them all.
    if (t.startsWith(command + ' ') || t == command || t.startsWith(command + " |") || t.contains("| " + command))
      lines << line;
  }
  if (lines.isEmpty()) return usage;
  // The general usage line is put in front, since the matched lines do not show the options that
  // choose a printer.
  return usage.section('\n', 0, 0) + "\n\n" + lines.join('\n') + "\n";
}

// Messages of the core go to the error stream; confirmations are answered by --yes.
class StreamMessages : public MessageService {
 public:
  explicit StreamMessages(QTextStream &err) : err_(err) {}
  void error(const QString &, const QString &text) override { say(text); }
  void information(const QString &, const QString &text) override { say(text); }
  // Nobody is asked: the answer is whatever the yes field holds, which Ctl sets from --yes, so a
  // confirmation inside the core is declined without that option.
  bool confirm(const QString &, const QString &) override { return yes; }
  void plain(const QString &text) override { say(text); }
  bool yes = false;
  // The latest text shown. Ctl::shownFailure uses it as the result line, and Ctl::run clears it
  // before each printer.
  QString last;

 private:
  void say(const QString &text) {
    last = text;
    err_ << text << Qt::endl;
  }
  QTextStream &err_;
};

// Refuses to start a program and hands the path back as the error text.
class NoPrograms : public ProgramStarter {
 public:
  bool start(const QString &path, QString *error) override {
    if (error) *error = path;
    return false;
  }
};

// Reports no ports; labelctl takes its port strings from the printer list or from --port.
class NoPorts : public PortEnumerator {
 public:
  QStringList ports(const QString &) override { return {}; }
};

// Answers with an empty path, which is what a Qt file dialog gives when the user cancels.
class NoFiles : public FileChooser {
 public:
  QString openFile(QWidget *, const QString &, const QString &) override { return {}; }
};

// The command line after sorting. Values are kept as typed, so an empty string stands for an
// option that was not given; command is the first plain word and args are the ones after it.
struct Options {
  QStringList printers;
  bool all = false;
  QString model, port, files;
  bool json = false, raw = false, yes = false, help = false;
  QString text;
  // -1 means that no reply was asked for; send() reads when the count is above 0.
  int readCount = -1;
  QString width, height;
  QString command;
  QStringList args;
};

// Result of a command on one printer.
struct Outcome {
  // A default Outcome is a success without a message, which is why commands with nothing to report
  // return {}. run() prints it as "OK" when several printers were named and prints nothing for a
  // single one.
  bool ok = true;
  QString message;  // the result line after the printer name
};

// Holds what one run of labelctl needs. It keeps references to the environment, the options and
// both streams, so these must outlive it.
class Ctl {
 public:
  Ctl(const CtlEnvironment &env, const Options &o, QTextStream &out, QTextStream &err)
      : env_(env), o_(o), out_(out), err_(err), messages_(err) {
    messages_.yes = o.yes;
    services_ = Services{&messages_, &files_, env.clock, &programs_, &ports_, env.devices};
    QString filesFolder = o.files;
    // AppContext is given the folder with a closing slash ("data" becomes "data/"). An empty name
    // is left empty and not turned into the root folder.
    if (!filesFolder.isEmpty() && !filesFolder.endsWith('/')) filesFolder += '/';
    ctx_ = std::make_unique<AppContext>(env.appFolder, services_, filesFolder);
    ctx_->Start({"labelctl"}, env.systemLanguageId);
  }

  int run();

 private:
  QString text(const char *key) const { return ctx_->LangText(QString::fromLatin1(key)); }
  Outcome failure(const QString &key, int code) const { return {false, ctx_->LangText(key) + ": " + QString::number(code)}; }
  Outcome failureText(const QString &message) const { return {false, message}; }
  // The core showed its own message for this failure: use it as the result line.
  Outcome shownFailure(const QString &fallbackKey, int code) const {
    // The message may be any the core showed since this printer's turn began. When there was none,
    // the text of the fallback key and the code are used.
    return messages_.last.isEmpty() ? failure(fallbackKey, code) : Outcome{false, messages_.last};
  }

  bool select(const PrinterEntry &entry);
  Outcome runOn(const PrinterEntry &entry);
  Outcome functionCommand(PrinterFunction f);
  Outcome connectionTest();
  Outcome detect();
  Outcome variableCommand();
  Outcome send();
  Outcome printText();
  Outcome params();
  Outcome variableParams(VariableFamily family, const QString &sub, const QStringList &rest,
                         const QMap<QString, QString> &backup);
  Outcome info();

  // Block printers: the layout of the model's form, the block read as the form reads it.
  struct BlockRead {
    bool ok = false;
    BlockLayout layout{};
    QString formClass;
    ParamBlock block{};
    Outcome failure;
  };
  BlockRead readBlock(ParameterForm form);
  QString firmwareText();
  // Writes two digits per byte, so 256 bytes become 512 digits. A backup's block line is made here
  // and turned back with fromHex on restore, so the two have to stay each other's inverse.
  static QString blockHex(const ParamBlock &b) {
    return QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<qsizetype>(b.size())).toHex();
  }

  const CtlEnvironment &env_;
  const Options &o_;
  QTextStream &out_;
  QTextStream &err_;
  StreamMessages messages_;
  NoFiles files_;
  NoPrograms programs_;
  NoPorts ports_;
  Services services_;
  // Declared last, and therefore destroyed first: the context was given pointers to the service
  // objects above and must not outlive them.
  std::unique_ptr<AppContext> ctx_;
};

bool Ctl::select(const PrinterEntry &entry) {
  CurrentPrinter &cur = ctx_->current;
  cur.PrinterName = entry.name;
  cur.SdkModel = ctx_->SdkModelFor(entry.name);
  cur.PortString = entry.portString;
  // Each printer starts as the main window starts: TSPL until detection says otherwise.
  cur.ProtocolKind = 1;
  // The model set just above is what the session is created with, so the fields of current have to
  // be filled before this call.
  const int r = ctx_->session.PrinterCreate(cur.SdkModel);
  return r == 0;
}

int Ctl::run() {
  // Handled before targets are chosen, because listing the printers needs neither a selection nor
  // a connection.
  if (o_.command == "printers") {
    const auto entries = ctx_->printerList().load(QString());
    if (o_.json) {
      QJsonArray list;
      for (int i = 0; i < entries.size(); ++i)
        list.append(QJsonObject{{"index", i}, {"name", entries[i].name}, {"portKind", entries[i].portKind},
                                {"port", entries[i].portString}});
      out_ << QJsonDocument(list).toJson(QJsonDocument::Compact) << Qt::endl;
    } else {
      for (int i = 0; i < entries.size(); ++i)
        out_ << i << '\t' << entries[i].name << '\t' << entries[i].portKind << '\t' << entries[i].portString << Qt::endl;
    }
    return 0;
  }

  QList<PrinterEntry> targets;
  // A printer given by model and port needs no entry in the list, and then --printer and --all are
  // not looked at. One option without the other is refused.
  if (!o_.model.isEmpty() || !o_.port.isEmpty()) {
    if (o_.model.isEmpty() || o_.port.isEmpty()) {
      err_ << "labelctl: --model and --port go together" << Qt::endl;
      return 2;
    }
    // The port kind is taken from the port string: the part before the first comma, cut to three
    // characters and upper-cased. "com3,9600" gives "COM".
    targets << PrinterEntry{o_.model, o_.port.section(',', 0, 0).left(3).toUpper(), o_.port};
  } else {
    const auto entries = ctx_->printerList().load(QString());
    // Printers named with --printer are added after those from --all, and duplicates are kept, so
    // one that is named twice is run twice.
    if (o_.all) targets = entries;
    for (const QString &p : o_.printers) {
      bool isIndex = false;
      const int index = p.toInt(&isIndex);
      const PrinterEntry *found = nullptr;
      // A number is tried as an index first. If it lies outside the list it is still compared as a
      // name, so a printer called "7" can be found in a list of three. With equal names the first
      // entry wins.
      if (isIndex && index >= 0 && index < entries.size()) found = &entries[index];
      for (const auto &e : entries)
        if (!found && e.name == p) found = &e;
      if (!found) {
        err_ << "labelctl: no printer " << p << " in " << ctx_->printerList().path() << Qt::endl;
        // All names are resolved before the first printer is contacted, so a mistyped one stops
        // the run with nothing sent.
        return 2;
      }
      targets << *found;
    }
  }
  if (targets.isEmpty()) {
    err_ << "labelctl: name a printer with --printer, --all or --model and --port" << Qt::endl;
    return 2;
  }
  bool allOk = true;
  for (const PrinterEntry &t : targets) {
    // Without this, a message shown for the previous printer could be reported as this one's
    // failure.
    messages_.last.clear();
    Outcome r;
    if (!select(t)) {
      r = shownFailure("_Err_CreatePrinter", 0);
    } else {
      r = runOn(t);
    }
    // One failed printer does not end the loop; it only settles the exit status.
    allOk = allOk && r.ok;
    const QString line = r.message.isEmpty() ? QStringLiteral("OK") : r.message;
    // A single printer that succeeds has its message printed bare, so the output of getvar or of
    // --json can be read by a script. With several printers, or on failure, name and port are put
    // in front.
    if (targets.size() > 1 || !r.ok)
      out_ << t.name << " (" << t.portString << "): " << (r.ok ? line : "FAILED: " + line) << Qt::endl;
    else if (!r.message.isEmpty())
      out_ << r.message << Qt::endl;
  }
  return allOk ? 0 : 1;
}

Outcome Ctl::runOn(const PrinterEntry &) {
  const QString &c = o_.command;
  if (c == "test") return connectionTest();
  if (c == "config-page") return functionCommand(PrinterFunction::ConfigPrint);
  if (c == "learn") return functionCommand(PrinterFunction::StartLearn);
  if (c == "module-test") return functionCommand(PrinterFunction::ModelTest);
  if (c == "factory-reset") {
    // The reset is refused here, before the port is opened, unless --yes was given.
    if (!o_.yes) return failureText("factory-reset needs --yes");
    return functionCommand(PrinterFunction::FactoryReset);
  }
  if (c == "detect") return detect();
  if (c == "info") return info();
  if (c == "getvar" || c == "setvar" || c == "do") return variableCommand();
  if (c == "send") return send();
  if (c == "print-text") return printText();
  if (c == "params") return params();
  return failureText("unknown command " + c);
}

Outcome Ctl::connectionTest() {
  Session &s = ctx_->session;
  const int r = s.PortOpen(ctx_->current.PortString);
  // The port is closed before the result is looked at, so both outcomes leave through the same
  // path.
  s.PortClose();
  if (r != 0) return failure("_Err_OpenPort", r);
  return {true, text("_ConnectOK")};
}

Outcome Ctl::functionCommand(PrinterFunction f) {
  const FunctionResult r = PrinterFunctions(*ctx_).OpenAndRun(f, true);
  // The core may have shown its own text already; errorKey and code serve when it has not.
  if (!r.ok) return shownFailure(r.errorKey, r.code);
  return {};
}

Outcome Ctl::detect() {
  Session &s = ctx_->session;
  const int r = s.PortOpen(ctx_->current.PortString);
  // A port that is already open is as good as a fresh one for the query, so that code is not an
  // error.
  if (r != 0 && r != Session::kAlreadyOpen) return failure("_Err_OpenPort", r);
  const int kind = DetectProtocolKind(*ctx_);
  s.PortClose();
  // Kept in current, where code that runs later for this printer reads the command set.
  ctx_->current.ProtocolKind = kind;
  static const std::map<int, const char *> names{{0, "ESC"}, {1, "TSPL"}, {3, "CPCL"}, {4, "ZPL"}};
  // A number without an entry is still reported, with the word "other": 2 prints as "2 (other)".
  const auto n = names.find(kind);
  return {true, QString("%1 (%2)").arg(kind).arg(n != names.end() ? n->second : "other")};
}

Outcome Ctl::variableCommand() {
  const QString &c = o_.command;
  // The counts differ: getvar takes exactly one word, setvar exactly two, and do at least one,
  // with its upper limit checked below.
  if (o_.args.isEmpty() || (c == "setvar" && o_.args.size() != 2) || (c == "getvar" && o_.args.size() != 1))
    return failureText("usage: getvar NAME | setvar NAME VALUE | do NAME [ARG...]");
  // All words are checked before anything is sent, since one that fails IsLineSafe does not fit
  // the line they are sent in.
  for (const QString &a : o_.args)
    if (!IsLineSafe(a)) return failureText(text("_Err_LineShape"));
  VariableProtocol gds(*ctx_);
  Session &s = ctx_->session;
  if (c == "do") {
    bool ok = false;
    // The number of words picks the call: a name alone, a name with an argument, or a name with an
    // item and its value. No port is opened here first, unlike for getvar and setvar below.
    if (o_.args.size() == 1) ok = gds.GdsDo(o_.args[0]);
    else if (o_.args.size() == 2) ok = gds.GdsDoArg(o_.args[0], o_.args[1]);
    else if (o_.args.size() == 3) ok = gds.GdsDoItem(o_.args[0], o_.args[1], o_.args[2]);
    else return failureText("do takes a name and at most two arguments");
    s.PortClose();
    if (!ok) return shownFailure("_Err_WriteData", gds.lastResult());
    return {};
  }
  if (!s.PortOpenWithReport()) return shownFailure("_Err_OpenPort", 0);
  Outcome result;
  if (c == "getvar") {
    const QString value = gds.GdsGetVal(o_.args[0]);
    // An empty value is a valid answer for a variable that holds nothing. It counts as a failure
    // only when the last exchange also returned an error code.
    result = value.isEmpty() && gds.lastResult() != 0 ? failure("_Err_WriteData", gds.lastResult()) : Outcome{true, value};
  } else if (!gds.GdsSetValRaw(o_.args[0], o_.args[1])) {
    result = failure("_Err_WriteData", gds.lastResult());
  }
  s.PortClose();
  return result;
}

Outcome Ctl::send() {
  QByteArray bytes;
  // --text takes precedence: if it is given, hexadecimal words on the command line are not read.
  if (!o_.text.isEmpty()) {
    bytes = diag::TextPageBytes(o_.text);
  } else {
    if (o_.args.isEmpty()) return failureText("send needs HEX bytes or --text TEXT");
    // The words are joined with spaces, so bytes may be typed as separate arguments or as one
    // quoted string. Text that does not convert is refused before the port opens.
    const diag::HexSendBytes hex = diag::CreateSendByteArray(o_.args.join(' '));
    if (!hex.ok) return failureText(hex.errorText());
    bytes = hex.bytes;
  }
  Session &s = ctx_->session;
  const int r = s.PortOpen(ctx_->current.PortString);
  if (r != 0 && r != Session::kAlreadyOpen) return failure("_Err_OpenPort", r);
  const int w = s.PortWrite(bytes);
  if (w != 0) {
    s.PortClose();
    return failure("_Err_WriteData", w);
  }
  Outcome result;
  if (o_.readCount > 0) {
    QByteArray reply(o_.readCount, '\0');
    int got = 0;
    s.PortReadRepeated(reinterpret_cast<uint8_t *>(reply.data()), o_.readCount, &got, 100, 3);
    // The buffer was made as long as the requested count, so the unused rest is cut off. With
    // --read 16 and 5 bytes received, 5 are shown and the command succeeds; with none received it
    // fails.
    reply.truncate(got);
    result = got > 0 ? Outcome{true, diag::ToHexDisplay(reply).trimmed()} : failure("_Err_ReadData", 0);
  }
  s.PortClose();
  return result;
}

Outcome Ctl::printText() {
  if (o_.args.isEmpty()) return failureText("print-text needs the text");
  const QString textToPrint = o_.args.join(' ');
  Session &s = ctx_->session;
  if (ctx_->current.ProtocolKind == 1) {
    const int largest = diag::LargestPrintableWidth(ctx_->modelLists, ctx_->current.PrinterName).toInt();
    // Without --width the label is as wide as the model can print, and without --height it is 30
    // mm high. Both go through the same check as typed values, which yields nothing for text that
    // is not a whole number.
    const auto width = diag::ClampLabelWidth(o_.width.isEmpty() ? QString::number(largest) : o_.width, largest);
    const auto height = diag::ClampLabelHeight(o_.height.isEmpty() ? QStringLiteral("30") : o_.height);
    if (!width || !height) return failureText("--width and --height take whole millimetres");
    const int r = s.PortOpen(ctx_->current.PortString);
    if (r != 0 && r != Session::kAlreadyOpen) return failure("_Err_OpenPort", r);
    // The label is sent as a series of writes over one open port. The first that fails ends the
    // job and closes the port, so later parts are not sent after a gap.
    for (const QByteArray &w : diag::BuildLabelWrites(textToPrint, *width, *height, ctx_->InList("UseVectorFont"))) {
      const int wr = s.PortWrite(w);
      if (wr != 0) {
        s.PortClose();
        return failure("_Err_WriteData", wr);
      }
    }
    s.PortClose();
    return {};
  }
  int r = s.KindPrinterCreate(ctx_->current.SdkModel);
  if (r != 0) return failure("_Err_CreatePrinter", r);
  r = s.KindPortOpen(ctx_->current.PortString);
  if (r != 0) return failure("_Err_OpenPort", r);
  r = s.KindPortWrite(diag::BuildPlainTextData(textToPrint, ctx_->current.ProtocolKind));
  s.KindPortClose();
  if (r != 0) return failure("_Err_WriteData", r);
  return {};
}

// A port that will not open, or a version that cannot be read, gives an empty string and no error,
// so a backup is still written with its firmware line blank.
QString Ctl::firmwareText() {
  Session &s = ctx_->session;
  const int r = s.PortOpen(ctx_->current.PortString);
  if (r != 0 && r != Session::kAlreadyOpen) return {};
  const QString version = diag::ReadFirmwareVersion(*ctx_).value_or(QString());
  s.PortClose();
  return version;
}

Outcome Ctl::info() {
  // The main window's printer-information button: the opening steps, refused for ESC printers.
  if (!PrinterFunctions(*ctx_).Open().ok) return shownFailure("_Err_OpenPort", 0);
  Session &s = ctx_->session;
  // Kind 0 is ESC, as in the table in detect(). Open() has left the port open by now, so it has to
  // be closed before the refusal.
  if (ctx_->current.ProtocolKind == 0) {
    s.PortClose();
    return failureText(text("_Err_ProtocolFunction"));
  }
  // The serial number is read first because the production date is worked out from it. All four
  // readings share the port that Open() left ready.
  const QString serial = diag::ReadSerialNumber(*ctx_);
  const diag::ProduceDate date = diag::ProduceDateOf(*ctx_, serial, QDate::currentDate());
  const auto length = diag::ReadPrintedLength(*ctx_);
  const auto firmware = diag::ReadFirmwareVersion(*ctx_);
  s.PortClose();
  // A missing serial leaves the date blank; any other problem puts its explanation where the date
  // would be.
  const QString dateText = date.ok() ? date.date.toString(Qt::ISODate)
                                     : date.status == diag::ProduceDate::Status::NoSerial ? QString() : date.problem;
  // Values that could not be read appear as empty text, so one unanswered query does not fail the
  // whole command. The text output follows the order of this list, while QJsonObject sorts its
  // keys.
  const QList<std::pair<QString, QString>> values = {{"serial", serial},
                                                     {"production_date", dateText},
                                                     {"printed_length", length.value_or(QString())},
                                                     {"firmware", firmware.value_or(QString())}};
  if (o_.json) {
    QJsonObject doc{{"printer", ctx_->current.PrinterName}};
    for (const auto &[k, v] : values) doc.insert(k, v);
    return {true, QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Compact))};
  }
  QStringList lines;
  for (const auto &[k, v] : values) lines << k + "=" + v;
  return {true, lines.join('\n')};
}

Ctl::BlockRead Ctl::readBlock(ParameterForm form) {
  BlockRead b;
  b.formClass = ParameterFormClassName(form);
  // A form without a block layout is reported as an error, since there is no block to read for it.
  const auto layout = LayoutOfForm(b.formClass);
  if (!layout) {
    b.failure = failureText(b.formClass + " keeps its settings as named variables; use getvar and setvar");
    return b;
  }
  b.layout = *layout;
  if (b.formClass == "T_frmParaSet_BVM") {
    // The BVM form asks the printer its command set before it reads.
    Session &s = ctx_->session;
    const int r = s.PortOpen(ctx_->current.PortString);
    if (r != 0 && r != Session::kAlreadyOpen) {
      b.failure = failure("_Err_OpenPort", r);
      return b;
    }
    ctx_->current.ProtocolKind = DetectProtocolKind(*ctx_);
  }
  const ParamReadResult read = ReadParamBlock(*ctx_, b.block);
  if (!read.ok) {
    // The code is appended only when it is not zero, so a status without a code does not end in ":
    // 0".
    b.failure = read.code != 0 ? failureText(read.status + ": " + QString::number(read.code)) : failureText(read.status);
    return b;
  }
  b.ok = true;
  return b;
}

Outcome Ctl::params() {
  const QString sub = o_.args.value(0);
  if (sub != "get" && sub != "set" && sub != "backup" && sub != "restore")
    return failureText("usage: params get|set|backup|restore");
  const QStringList rest = o_.args.mid(1);
  if (sub == "set" && rest.isEmpty()) return failureText("params set needs FIELD=VALUE");
  // Both need exactly one file name. This is checked first because the code below uses rest[0]
  // without testing for it.
  if ((sub == "backup" || sub == "restore") && rest.size() != 1) return failureText("params " + sub + " needs FILE");

  // A restore file is checked before the printer is asked anything.
  QMap<QString, QString> backup;
  if (sub == "restore") {
    QFile f(rest[0]);
    if (!f.open(QIODevice::ReadOnly)) return failureText(text("_Err_FileNotExist") + ": " + rest[0]);
    for (const QByteArray &line : f.readAll().split('\n')) {
      const QString l = QString::fromUtf8(line).trimmed();
      if (l.isEmpty() || l.startsWith('#')) continue;
      // Lines are split at the first "=", so the value may contain more of them: "a=b=c" gives the
      // key "a" and the value "b=c". Spaces around both are dropped, and for a repeated key the
      // last line wins.
      backup.insert(l.section('=', 0, 0).trimmed(), l.section('=', 1).trimmed());
    }
  }

  const ParameterForm form = ChooseParameterForm(*ctx_, ctx_->current.PrinterName);
  // These two forms keep their settings as named variables and have no block, so they leave here,
  // before the block is read.
  if (form == ParameterForm::ZQA || form == ParameterForm::ZQU)
    return variableParams(form == ParameterForm::ZQA ? VariableFamily::ZQA : VariableFamily::ZQU, sub, rest, backup);

  // Check every assignment against the layout before anything is read or written.
  BlockRead b = readBlock(form);
  // The printer's block has been read by this point: get and backup print it, and set and restore
  // start from it. A failed read therefore ends all four with nothing written.
  if (!b.ok) return b.failure;
  const auto fields = LayoutFields(b.layout);

  if (sub == "get") {
    // --raw is tested first and wins over --json; it prints the bytes themselves and not the
    // fields.
    if (o_.raw) return {true, blockHex(b.block)};
    if (o_.json) {
      QJsonObject values;
      for (const FieldDesc &f : fields) values.insert(QString::fromLatin1(f.name), f.format(b.block));
      const QJsonObject doc{{"printer", ctx_->current.PrinterName}, {"form", b.formClass},
                            {"layout", LayoutName(b.layout)}, {"fields", values}};
      return {true, QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Compact))};
    }
    QStringList lines;
    for (const FieldDesc &f : fields) lines << QString::fromLatin1(f.name) + "=" + f.format(b.block);
    return {true, lines.join('\n')};
  }

  if (sub == "backup") {
    // QSaveFile replaces the target at commit(), so an earlier backup of the same name stays whole
    // if the write fails.
    QSaveFile f(rest[0]);
    // One arg() call with four strings fills all the places in a single pass, so a "%1" inside a
    // model name is not expanded again. On restore, layout and block are used; model and firmware
    // are there for the reader.
    const QString content = QString("# labelctl parameter backup\nmodel=%1\nlayout=%2\nfirmware=%3\nblock=%4\n")
                                .arg(ctx_->current.PrinterName, LayoutName(b.layout), firmwareText(), blockHex(b.block));
    if (!f.open(QIODevice::WriteOnly) || f.write(content.toUtf8()) < 0 || !f.commit())
      return failureText(f.errorString());
    return {true, "saved " + rest[0]};
  }

  // Starting from a copy of what was read keeps the bytes that no assignment touches, as the block
  // is written back as a whole.
  ParamBlock wanted = b.block;
  QStringList named;
  if (sub == "set") {
    for (const QString &a : rest) {
      const qsizetype eq = a.indexOf('=');
      // The field name ends at the first "=", so "=5" and a word without "=" both count as an
      // unknown field, while the value may itself contain "=".
      const FieldDesc *f = eq > 0 ? FindField(b.layout, a.left(eq)) : nullptr;
      if (!f) return failureText("no field " + a.left(eq) + " in layout " + LayoutName(b.layout));
      if (f->readOnly) return failureText(QString::fromLatin1(f->name) + " cannot be changed");
      QString why;
      // parse() changes the copy alone. A bad third assignment therefore stops the command before
      // the first two have reached the printer.
      if (!f->parse(wanted, a.mid(eq + 1), &why))
        return failureText(QString::fromLatin1(f->name) + ": " + why);
      named << QString::fromLatin1(f->name);
    }
  } else {
    // The same byte can mean another setting in another layout, so a backup is accepted only if
    // its layout name matches, upper or lower case aside.
    if (backup.value("layout").compare(LayoutName(b.layout), Qt::CaseInsensitive) != 0)
      return failureText("the backup is of layout " + backup.value("layout") + ", this printer uses " +
                         LayoutName(b.layout) + "; nothing written");
    const QByteArray bytes = QByteArray::fromHex(backup.value("block").toLatin1());
    // fromHex skips characters that are not hexadecimal digits, so a damaged line shows up as a
    // wrong length. A whole block is 512 digits, 256 bytes.
    if (bytes.size() != 256) return failureText("the backup holds no whole block; nothing written");
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char *>(wanted.data()));
    QStringList changes;
    for (const FieldDesc &f : fields) {
      // Fields are compared as displayed text, so the preview lists what a reader would see
      // change. The copy above took over the whole block, including bytes that belong to no listed
      // field.
      if (f.format(b.block) == f.format(wanted)) continue;
      changes << QString("%1: %2 -> %3").arg(QString::fromLatin1(f.name), f.format(b.block), f.format(wanted));
      named << QString::fromLatin1(f.name);
    }
    out_ << (changes.isEmpty() ? QStringLiteral("no field changes") : changes.join('\n')) << Qt::endl;
    // Without --yes a restore is a preview: the changes have been printed and the command succeeds
    // with the printer unchanged.
    if (!o_.yes) return {true, "nothing written; add --yes to write"};
  }

  if (!WriteParamBlock(*ctx_, wanted)) return shownFailure("_Err_ParaSet", 0);
  // Read back and compare every field that was asked for.
  ParamBlock after{};
  const ParamReadResult check = ReadParamBlock(*ctx_, after);
  if (!check.ok) return failureText(text("_Err_ParaSet") + ": " + check.status);
  QStringList mismatches;
  // Only fields that were set, or that differ in the restored backup, are compared, so a change
  // the printer makes elsewhere in the block is not reported.
  for (const QString &n : named) {
    const FieldDesc *f = FindField(b.layout, n);
    // The lookup cannot come back empty, because these names were collected from this same layout.
    if (f->format(after) != f->format(wanted))
      mismatches << QString("%1 is %2, not %3").arg(n, f->format(after), f->format(wanted));
  }
  if (!mismatches.isEmpty()) return failureText("the printer did not keep: " + mismatches.join("; "));
  return {true, text("_ParaSet_OK")};
}

// Printers that keep their settings as named variables: the variables their parameter form
// reads and writes, in the form's order.
Outcome Ctl::variableParams(VariableFamily family, const QString &sub, const QStringList &rest,
                            const QMap<QString, QString> &backup) {
  const QString familyName = family == VariableFamily::ZQA ? "ZQA" : "ZQU";
  const QList<VariableRule> writes = WriteRules(family);
  auto writable = [&](const QString &name) -> const VariableRule * {
    // Returns the form's write rule for a name, or null if the form does not write that variable.
    // Set uses this to refuse a name, restore to pass over it.
    for (const VariableRule &r : writes)
      if (name == QLatin1String(r.variable)) return &r;
    return nullptr;
  };
  // What to change, checked before the printer is asked anything.
  QList<std::pair<QString, QString>> changes;
  if (sub == "set") {
    for (const QString &a : rest) {
      const qsizetype eq = a.indexOf('=');
      const QString name = a.left(eq), value = a.mid(eq + 1);
      // Rejects a missing or empty name together with names the form does not write, so a mistyped
      // variable is caught before the port is opened.
      if (eq <= 0 || !writable(name)) return failureText("no variable " + name + " is set by the " + familyName + " form");
      if (!IsLineSafe(value)) return failureText(name + ": " + text("_Err_LineShape"));
      changes << std::make_pair(name, value);
    }
  }
  if (sub == "restore" && backup.value("layout") != familyName)
    return failureText("the backup is of layout " + backup.value("layout") + ", this printer uses " + familyName +
                       "; nothing written");

  Session &s = ctx_->session;
  VariableProtocol gds(*ctx_);
  if (!s.PortOpenWithReport()) return shownFailure("_Err_OpenPort", 0);
  QList<std::pair<QString, QString>> current;
  // Set needs no earlier values. The other three print them, save them or compare the backup with
  // them.
  if (sub != "set") {
    // A non-empty bt_mac is taken to mean that the printer has Bluetooth. Without it the rules
    // marked needsBluetooth are skipped, so those variables are missing from the output, the
    // backup and the comparison.
    const bool bluetooth = !gds.GdsGetVal("bt_mac").isEmpty();
    for (const VariableRule &r : ReadRules(family)) {
      if (r.needsBluetooth && !bluetooth) continue;
      current << std::make_pair(QString::fromLatin1(r.variable), gds.GdsGetVal(QString::fromLatin1(r.variable)));
    }
  }
  if (sub == "get" || sub == "backup") {
    s.PortClose();
    if (sub == "get" && o_.json) {
      QJsonObject values;
      for (const auto &[k, v] : current) values.insert(k, v);
      const QJsonObject doc{{"printer", ctx_->current.PrinterName}, {"form", "T_frmParaSet_" + familyName},
                            {"layout", familyName}, {"variables", values}};
      return {true, QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Compact))};
    }
    QStringList lines;
    // The prefix keeps variables apart from the model, layout and firmware lines in a backup, so a
    // variable called "model" could not collide with them. Restore looks the values up under the
    // same prefix.
    for (const auto &[k, v] : current) lines << (sub == "backup" ? "var." : "") + k + "=" + v;
    if (sub == "get") return {true, lines.join('\n')};
    QSaveFile f(rest[0]);
    const QString firmware = current.isEmpty() ? QString() : gds.GdsGetVal("version");
    const QString content = QString("# labelctl parameter backup\nmodel=%1\nlayout=%2\nfirmware=%3\n%4\n")
                                .arg(ctx_->current.PrinterName, familyName, firmware, lines.join('\n'));
    if (!f.open(QIODevice::WriteOnly) || f.write(content.toUtf8()) < 0 || !f.commit())
      return failureText(f.errorString());
    return {true, "saved " + rest[0]};
  }
  if (sub == "restore") {
    QStringList shown;
    for (const auto &[name, now] : current) {
      const QString key = "var." + name;
      // The loop runs over what this printer reported, so entries in the backup that it does not
      // have are passed over. Values that are equal already, or that the form does not write, are
      // left out too.
      if (!backup.contains(key) || backup.value(key) == now || !writable(name)) continue;
      if (!IsLineSafe(backup.value(key))) continue;
      changes << std::make_pair(name, backup.value(key));
      shown << QString("%1: %2 -> %3").arg(name, now, backup.value(key));
    }
    out_ << (shown.isEmpty() ? QStringLiteral("no variable changes") : shown.join('\n')) << Qt::endl;
    // Both reasons to stop need the port closed. With --yes and nothing to change the message
    // stays empty, as the line just printed has already said so.
    if (!o_.yes || changes.isEmpty()) {
      s.PortClose();
      return {true, o_.yes ? QString() : QStringLiteral("nothing written; add --yes to write")};
    }
  }
  // In the form's write order, each as the form sends it (lower-cased unless raw).
  bool ok = true;
  // The outer loop follows the rules and not the command line, so "set B=1 A=2" sends A first if
  // the form writes A first. A variable given twice is sent twice, in the order typed, and the
  // later value stands.
  for (const VariableRule &r : writes) {
    for (const auto &[name, value] : changes) {
      if (name != QLatin1String(r.variable)) continue;
      // The call stands to the left of "&& ok", so the remaining variables are still sent after
      // one has failed, while ok stays false once it has become false.
      ok = (r.raw ? gds.GdsSetValRaw(name, value) : gds.GdsSetVal(name, value)) && ok;
    }
  }
  s.PrinterDestroy();
  // The reset below is reached only if all the writes succeeded; after a failure the printer is
  // not told to restart.
  if (!ok) return failure("_Err_ParaSet", gds.lastResult());
  gds.GdsDo("reset_printer");
  return {true, text("_ParaSet_OK")};
}

}  // namespace

// Parses the arguments and runs the command. Returns 0 for success or help, 1 when a printer
// failed and 2 for an unknown option, a missing command or a bad choice of printers.
int RunLabelctl(const QStringList &arguments, const CtlEnvironment &env, QTextStream &out, QTextStream &err) {
  Options o;
  QStringList positional;
  for (int i = 0; i < arguments.size(); ++i) {
    const QString &a = arguments[i];
    // Takes the next word as the value and moves i past it, even if that word begins with "--":
    // "--text --json" makes "--json" the text. It returns false when no word is left.
    auto value = [&](QString *into) {
      if (i + 1 >= arguments.size()) return false;
      *into = arguments[++i];
      return true;
    };
    QString v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--printer") {
      if (!value(&v)) break;
      o.printers << v;
    } else if (a == "--all") {
      o.all = true;
    } else if (a == "--model") {
      if (!value(&o.model)) break;
    } else if (a == "--port") {
      if (!value(&o.port)) break;
    } else if (a == "--files") {
      if (!value(&o.files)) break;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--raw") {
      o.raw = true;
    } else if (a == "--yes") {
      o.yes = true;
    } else if (a == "--text") {
      if (!value(&o.text)) break;
    } else if (a == "--read") {
      if (!value(&v)) break;
      o.readCount = v.toInt();
    } else if (a == "--width") {
      if (!value(&o.width)) break;
    } else if (a == "--height") {
      if (!value(&o.height)) break;
    } else if (a.startsWith("--")) {
      // Anything else beginning with "--" ends the run at once. A word with a single dash, apart
      // from -h, is treated as a plain word and reaches the command.
      err << "labelctl: unknown option " << a << "\n" << kUsage;
      return 2;
    } else {
      positional << a;
    }
  }
  // Looked at before the command is required, so "labelctl --help" works alone and "labelctl
  // params --help" shows the params lines. No context is built for it.
  if (o.help) {
    out << CommandHelp(positional.value(0));
    return 0;
  }
  if (positional.isEmpty()) {
    err << kUsage;
    return 2;
  }
  // Options may stand before, between or after the plain words; the first plain word is the
  // command and the rest are its arguments.
  o.command = positional.takeFirst();
  o.args = positional;
  // Ctl keeps a reference to o, so the options have to be complete by now and stay in place until
  // run() returns.
  Ctl ctl(env, o, out, err);
  return ctl.run();
}
