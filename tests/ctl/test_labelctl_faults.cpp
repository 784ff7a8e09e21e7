// labelctl against printers played from a script (tests/support/scripted_printer.h): silent,
// half-silent, cut-off and odd printers. What a script can rely on: the exit status says what
// happened, every failure is JSON with --json, and nothing is written that was not read or given.
#include "block_commands.h"
#include "support/ctl_run.h"
#include "support/fakes.h"
#include "support/scripted_printer.h"
#include "variable_commands.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

const QByteArray kVarPrefix("\x1B\x1C& V1 ");

QByteArray SealedBlock(QByteArray block) {
  quint16 sum = 0;
  for (int i = 0; i < 254; ++i) sum = quint16(sum + uint8_t(block[i]));
  block[254] = char(sum & 0xFF);
  block[255] = char(sum >> 8);
  return block;
}

// A variable-protocol printer: answers getval from its store (value, NUL), stores setval.
// A variable missing from the store is never answered; `raw` replies replace the stored ones.
struct VariablePrinter {
  QMap<QByteArray, QByteArray> store;
  QMap<QByteArray, QByteArray> raw;
  std::mutex mutex;
  ScriptedPrinter printer{[this](const QByteArray &request) { return answer(request); }};

  explicit VariablePrinter(const char *profile, const QList<QByteArray> &silent = {}) {
    labelsim::Profile p;
    EXPECT_TRUE(labelsim::variableProfile(profile, &p));
    for (auto it = p.variables.begin(); it != p.variables.end(); ++it)
      if (!silent.contains(it.key().toLatin1())) store.insert(it.key().toLatin1(), it.value().toLatin1());
  }
  ScriptedPrinter::Answer answer(const QByteArray &request) {
    QByteArray keyword;
    QList<QByteArray> fields;
    if (!ScriptedPrinter::ParseVariableLine(request, &keyword, &fields) || fields.isEmpty()) return {};
    std::lock_guard lock(mutex);
    if (keyword == "getval") {
      if (raw.contains(fields[0])) return {raw.value(fields[0])};
      if (store.contains(fields[0])) return {store.value(fields[0]) + '\0'};
    }
    if (keyword == "setval" && fields.size() == 2) store.insert(fields[0], fields[1]);
    return {};
  }
  // The setval lines received, as "name=value".
  QStringList setvals() const {
    QStringList out;
    for (const QByteArray &line : printer.received().split('\n')) {
      QByteArray keyword;
      QList<QByteArray> fields;
      if (ScriptedPrinter::ParseVariableLine(line + '\n', &keyword, &fields) && keyword == "setval")
        out << QString::fromLatin1(fields.value(0) + "=" + fields.value(1));
    }
    return out;
  }
};

// A block printer: answers the block request with its block, keeps what it is sent (less the
// bytes it was told to drop), answers the version query and the command-set probe.
struct BlockPrinter {
  QByteArray block = SealedBlock(labelsim::m73Block());
  int cutAfter = -1;           // answers only this many bytes of the block, then hangs up
  int dropsByte = -1;          // a written block keeps this byte as it was
  char commandSet = 1;         // answer to the probe: 0 ESC, 1 TSPL
  QByteArray version{"\x01\x02\x03", 3};
  bool silent = false;
  std::mutex mutex;
  ScriptedPrinter printer{[this](const QByteArray &request) { return answer(request); }};

  ScriptedPrinter::Answer answer(const QByteArray &request) {
    std::lock_guard lock(mutex);
    if (silent) return {};
    if (request == "ZZZCR\n") return cutAfter >= 0 ? ScriptedPrinter::Answer{block.left(cutAfter), true} : ScriptedPrinter::Answer{block};
    if (request.startsWith("ZZZCW ")) {
      const QByteArray written = request.mid(6);
      const char kept = dropsByte >= 0 ? block[dropsByte] : 0;
      block = written;
      if (dropsByte >= 0) {
        block[dropsByte] = kept;
        block = SealedBlock(block);
      }
      return {};
    }
    if (request == "ZZZGETVERSION\r\n") return {version};
    if (request == QByteArray("\x1B\x1B\x08", 3)) return {QByteArray(1, commandSet)};
    return {};
  }
  QByteArray current() {
    std::lock_guard lock(mutex);
    return block;
  }
};

struct Faults : ::testing::Test {
  TempAppFolder app;
  TestContext t{app.path(), true};  // real devices and waits
  QString out, err;

  int run(const QStringList &args) {
    return RunCtlCapturing(args, {app.path(), t.liveDevices.get(), &t.liveClock, 1033}, &out, &err);
  }
  // Runs with --json: the exit status, and the one object every outcome prints, checked for the
  // shape of a failure when the status is not 0.
  int runJson(const QStringList &args, QJsonObject *object = nullptr) {
    const int code = run(args + QStringList{"--json"});
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << out.toStdString();
    const QJsonObject o = doc.object();
    EXPECT_EQ(o.value("ok").toBool(), code == 0) << out.toStdString();
    if (code != 0) {
      const QJsonObject e = o.value("error").toObject();
      EXPECT_TRUE(e.value("key").isString() && e.value("code").isDouble() && !e.value("message").toString().isEmpty())
          << out.toStdString();
      EXPECT_EQ(e.value("exit").toInt(), code);
      EXPECT_TRUE(err.contains(e.value("message").toString())) << err.toStdString();  // one message, both places
    }
    if (object) *object = o;
    return code;
  }
  QStringList at(const QString &model, const QString &port) const { return {"--model", model, "--port", port}; }
};

}  // namespace

TEST_F(Faults, ASilentOrCutOffPrinterIsAFailureThatNamesWhatIsMissing) {
  BlockPrinter silentBlock;
  silentBlock.silent = true;
  BlockPrinter cut;
  cut.cutAfter = 100;
  VariablePrinter silentVariables("zqa", {"ppl", "bt_mac", "density", "version", "serial_no", "mileage_reset"});
  VariablePrinter twoSilent("zqa", {"heat_adj", "speed"});
  struct Case {
    QString model, port;
    QStringList args;
    int exit;
    QString named;  // in the message
  };
  const Case cases[] = {
      {"KV-M730", silentBlock.printer.portString(), {"params", "get"}, 4, ""},
      {"KV-M730", cut.printer.portString(), {"params", "get"}, 4, ""},
      {"KV-M730", silentBlock.printer.portString(), {"info"}, 4, "serial"},
      {"KV-B200", silentBlock.printer.portString(), {"detect"}, 4, "command set"},  // not "0 (ESC)"
      {"KV-A410", silentVariables.printer.portString(), {"params", "get"}, 4, "ppl"},
      {"KV-A410", silentVariables.printer.portString(), {"getvar", "density"}, 4, "density"},
      {"KV-A410", silentVariables.printer.portString(), {"info"}, 4, "firmware"},
      {"KV-A410", twoSilent.printer.portString(), {"params", "get"}, 4, "HeatAdj, PrintSpeed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE((c.model + " " + c.args.join(' ')).toStdString());
    QJsonObject json;
    EXPECT_EQ(runJson(at(c.model, c.port) + c.args, &json), c.exit);
    EXPECT_TRUE(json.value("error").toObject().value("message").toString().contains(c.named)) << out.toStdString();
  }
  // What did answer is still shown, the rest is null rather than empty.
  ASSERT_EQ(runJson(at("KV-A410", twoSilent.printer.portString()) + QStringList{"params", "get"}, nullptr), 4);
  const QJsonObject fields = JsonResult(out).value("fields").toObject();
  EXPECT_TRUE(fields.value("HeatAdj").isNull());
  EXPECT_EQ(fields.value("Density").toString(), QString("8"));
}

// A backup that could not read every value is marked partial and names what it lacks; restore
// refuses it unless forced, and even forced never writes a value that was not read.
TEST_F(Faults, AnUnansweredVariableMakesAPartialBackupThatIsRestoredOnlyWhenForced) {
  VariablePrinter printer("zqa", {"heat_adj", "speed"});
  const QString backup = app.path() + "zqa.backup";
  const QStringList a410 = at("KV-A410", printer.printer.portString());
  QJsonObject json;
  ASSERT_EQ(runJson(a410 + QStringList{"params", "backup", backup}, &json), 4);  // saved, but not whole
  EXPECT_EQ(JsonResult(json).value("missing").toArray(), QJsonArray({"HeatAdj", "PrintSpeed"}));
  EXPECT_TRUE(JsonResult(json).value("partial").toBool());
  QFile f(backup);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray saved = f.readAll();
  f.close();
  EXPECT_TRUE(saved.contains("\nfirmware=1.05.2\n")) << saved.toStdString();  // asked before the port is let go
  EXPECT_TRUE(saved.contains("\nvar.density=8\n"));
  EXPECT_TRUE(saved.contains("\npartial=var.heat_adj, var.speed\n")) << saved.toStdString();
  EXPECT_FALSE(saved.contains("var.heat_adj=")) << saved.toStdString();

  // The printer changes one setting. The partial backup is refused before anything is written.
  {
    std::lock_guard lock(printer.mutex);
    printer.store["density"] = "3";
  }
  EXPECT_EQ(run(a410 + QStringList{"params", "restore", backup, "--yes"}), 2);
  EXPECT_TRUE(err.contains("is a partial backup (not read when it was saved: var.heat_adj, var.speed)")) << err.toStdString();
  EXPECT_TRUE(printer.setvals().isEmpty());
  // Forced, it puts back what it holds, sends nothing for the two it lacks, and says so.
  QJsonObject forced;
  EXPECT_EQ(runJson(a410 + QStringList{"params", "restore", backup, "--yes", "--force"}, &forced), 5);
  EXPECT_EQ(printer.setvals(), QStringList{"density=8"});
  EXPECT_EQ(JsonResult(forced).value("skipped").toArray(),
            QJsonArray({"HeatAdj (heat_adj): not read when the backup was saved", "PrintSpeed (speed): not read when the backup was saved"}));

  // An empty value put into the backup by hand is not sent either, even forced.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
  f.write("var.heat_adj=\n");
  f.close();
  QJsonObject json2;
  EXPECT_EQ(runJson(a410 + QStringList{"params", "restore", backup, "--yes", "--force"}, &json2), 5);
  EXPECT_TRUE(JsonResult(json2).value("skipped").toArray().contains("HeatAdj (heat_adj): empty in the backup")) << out.toStdString();
  EXPECT_EQ(printer.setvals(), QStringList{"density=8"});
}

// A backup without the firmware version is partial too; a whole one carries no partial line.
TEST_F(Faults, ABlockBackupWithoutTheFirmwareVersionIsPartial) {
  BlockPrinter printer;
  printer.version.clear();  // the version query goes unanswered
  const QString backup = app.path() + "m730.backup";
  const QStringList m730 = at("KV-M730", printer.printer.portString());
  EXPECT_EQ(run(m730 + QStringList{"params", "backup", backup}), 4);
  QFile f(backup);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("\npartial=firmware\n"));
  EXPECT_EQ(run(m730 + QStringList{"params", "restore", backup, "--yes"}), 2);
  EXPECT_TRUE(err.contains("partial backup")) << err.toStdString();
  EXPECT_EQ(run(m730 + QStringList{"params", "restore", backup, "--yes", "--force"}), 0) << err.toStdString();

  printer.version = QByteArray("\x01\x02\x03", 3);
  EXPECT_EQ(run(m730 + QStringList{"params", "backup", backup}), 0) << err.toStdString();
  f.close();
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_FALSE(f.readAll().contains("partial"));
}

// Several printers never share one backup file: a single file is refused before any printer is
// read; a folder or a name holding {name} or {index} gives each printer its own, and names that
// would still meet are refused too. One backup may go back to several printers.
TEST_F(Faults, SeveralPrintersNeverShareOneBackupFile) {
  BlockPrinter first, second;
  const char ownDensity = char(first.block[34] == 4 ? 5 : 4);
  second.block[34] = ownDensity;  // a density of its own
  second.block = SealedBlock(second.block);
  app.writeFile("files/PrinterList.txt", ("KV-M730|NET|" + first.printer.portString() + "\r\nKV-M730|NET|" +
                                          second.printer.portString() + "\r\n").toLatin1());
  const QString one = app.path() + "one.bak";
  EXPECT_EQ(run({"--all", "params", "backup", one}), 2);
  EXPECT_TRUE(err.contains("cannot share one backup file")) << err.toStdString();
  EXPECT_EQ(run({"--all", "params", "backup", app.path() + "b-{name}.bak"}), 2);  // both are a KV-M730
  EXPECT_TRUE(err.contains("would share the backup file")) << err.toStdString();
  EXPECT_TRUE(first.printer.received().isEmpty() && second.printer.received().isEmpty());
  EXPECT_FALSE(QFile::exists(one));

  EXPECT_EQ(run({"--all", "params", "backup", app.path() + "b-{name}-{index}.bak"}), 0) << err.toStdString();
  const QString folder = app.path() + "backups/";
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_EQ(run({"--printer", "0", "--printer", "1", "params", "backup", folder}), 0) << err.toStdString();
  for (const QString &path : {app.path() + "b-KV-M730-0.bak", app.path() + "b-KV-M730-1.bak", folder + "KV-M730-0.bak",
                              folder + "KV-M730-1.bak"})
    EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
  QFile f(folder + "KV-M730-1.bak");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains(QByteArray("\nblock=") + second.block.toHex() + "\n"));

  // Each printer gets its own backup back.
  {
    std::lock_guard lock(second.mutex);
    second.block = first.block;
  }
  EXPECT_EQ(run({"--all", "params", "restore", folder, "--yes"}), 0) << err.toStdString();
  EXPECT_EQ(second.current().at(34), ownDensity);
  // And one backup may go to every printer.
  EXPECT_EQ(run({"--all", "params", "restore", folder + "KV-M730-0.bak", "--yes"}), 0) << err.toStdString();
  EXPECT_EQ(second.current().at(34), first.current().at(34));
}

// A storage query that goes unanswered is a printer not answering, and a negative free figure is
// no figure: neither is ever shown as a free storage, nor a file held against it.
TEST_F(Faults, AStorageFigureNotGivenOrNegativeIsNoAnswer) {
  app.writeFile("font.ttf", QByteArray(3000, 'f'));
  const QString font = app.path() + "font.ttf";
  struct Case {
    const char *name;
    QByteArray remaining;  // empty: never answered
  };
  for (const Case &c : {Case{"unanswered", {}}, Case{"negative", "-5"}}) {
    SCOPED_TRACE(c.name);
    VariablePrinter printer("zqa");
    printer.store["use_capacity"] = "100";
    if (!c.remaining.isEmpty()) printer.store["remain_capacity"] = c.remaining;
    const QStringList a410 = at("KV-A410", printer.printer.portString());
    EXPECT_EQ(runJson(a410 + QStringList{"storage"}), 4);
    EXPECT_FALSE(out.contains("\"remaining\"")) << out.toStdString();  // no free figure, in any form
    EXPECT_EQ(run(a410 + QStringList{"storage"}), 4);
    EXPECT_FALSE(out.contains("remaining=")) << out.toStdString();
    EXPECT_EQ(runJson(a410 + QStringList{"fonts", "download", font}), 4);
    EXPECT_FALSE(err.contains("free storage")) << err.toStdString();
    EXPECT_FALSE(printer.printer.received().contains("download")) << printer.printer.received().toStdString();
  }
}

// What a printer says reaches the terminal as text, never as escape sequences: control
// characters are shown escaped in text output and as JSON escapes with --json.
TEST_F(Faults, PrinterTextIsEscapedOnTheTerminal) {
  VariablePrinter printer("zqa");
  printer.raw["density"] = QByteArray("8\x1b]0;owned\x07\tx\x9b" "2J\0", 17);
  const QStringList a410 = at("KV-A410", printer.printer.portString());
  ASSERT_EQ(run(a410 + QStringList{"getvar", "density"}), 0) << err.toStdString();
  EXPECT_EQ(out, QString("8\\x1b]0;owned\\x07\\tx\\x9b2J\n"));
  ASSERT_EQ(run(a410 + QStringList{"getvar", "density", "--json"}), 0);
  EXPECT_EQ(out.trimmed(), QString(R"({"ok":true,"port":"%1","printer":"KV-A410","result":{"value":"8\u001b]0;owned\u0007\tx\u009b2J","variable":"density"},"schema":1})")
                               .arg(printer.printer.portString()));
  // The JSON still carries the value exactly.
  EXPECT_EQ(JsonResult(out).value("value").toString(),
            QString::fromLatin1("8\x1b]0;owned\x07\tx\x9b" "2J"));
  // A tab in a printer-list field does not split the tab-separated columns.
  app.writeFile("files/PrinterList.txt", "KV-M730\t\x1b[2J|NET|NET,127.0.0.1\r\n");
  ASSERT_EQ(run({"printers"}), 0);
  EXPECT_EQ(out, QString("0\tKV-M730\\t\\x1b[2J\tNET\tNET,127.0.0.1\n"));
}

TEST_F(Faults, BytesAfterTheNulOfAnAnswerMakeItNotRead) {
  VariablePrinter printer("zqa");
  printer.raw["ppl"] = QByteArray("tsc\0ZZ", 6);
  printer.raw["density"] = QByteArray("8\0\0junk", 7);
  ASSERT_EQ(run(at("KV-A410", printer.printer.portString()) + QStringList{"params", "get", "--json"}), 4) << err.toStdString();
  const QJsonObject json = JsonResult(out);
  const QJsonObject fields = json.value("fields").toObject();
  // Whatever followed the NUL shows the reply may belong to another question: not the value.
  EXPECT_TRUE(fields.value("Density").isNull());
  EXPECT_TRUE(fields.value("Protocol").isNull());
  EXPECT_TRUE(json.value("not_read").toObject().contains("Density"));
  EXPECT_EQ(fields.value("PrintSpeed").toString(), QString("4"));  // the next answer is not shifted
}

TEST_F(Faults, AnUnknownModelOrMissingDataFilesStopBeforeAnythingIsSent) {
  BlockPrinter printer;
  app.writeFile("empty/readme.txt", "no data files here");
  const QStringList cases[] = {
      at("KV-M73O", printer.printer.portString()) + QStringList{"params", "set", "PrintSpeed=4"},
      at("KV-M730", printer.printer.portString()) + QStringList{"--files", app.path() + "empty", "learn"},
      at("KV-M730", printer.printer.portString()) + QStringList{"--files", app.path() + "nowhere", "learn"},
  };
  for (const QStringList &args : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    EXPECT_EQ(runJson(args), 2);
  }
  EXPECT_EQ(printer.printer.connections(), 0);
}

TEST_F(Faults, ValuesOutsideTheModelsFormAreRefusedBeforeAnythingIsWritten) {
  BlockPrinter block;
  BlockPrinter kesh;  // firmware 1.3.0: the form whose densities are 0-4
  kesh.version = QByteArray("\x01\x03\x00", 3);
  VariablePrinter variables("zqa");
  struct Case {
    QString model;
    BlockPrinter *printer;  // none: the variable-protocol printer
    QString assignment;
  };
  const Case cases[] = {
      {"KV-M730", &block, "PrintSpeed=8"},   // its speeds are 2-5
      {"KV-M730", &block, "BTName=Shop"},    // no Bluetooth on this form
      {"KV-M730", &block, "Density=16"},
      {"KV-F670", &block, "BTName=Shop 1"},  // the printer would keep "Shop" alone
      {"KV-R400", &kesh, "Density=5"},       // its form lists 0-4
      {"KV-A410", nullptr, "PrintSpeed=9"},  // 2-8
      {"KV-A410", nullptr, "Density=16"},    // 0-15 while the language is TSC
      {"KV-A410", nullptr, "IP=300.1.1.1"},
      {"KV-A410", nullptr, "Nope=1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE((c.model + " " + c.assignment).toStdString());
    const QString port = c.printer ? c.printer->printer.portString() : variables.printer.portString();
    EXPECT_EQ(runJson(at(c.model, port) + QStringList{"params", "set", c.assignment}), 2);
  }
  EXPECT_FALSE(block.printer.received().contains("ZZZCW"));
  EXPECT_FALSE(kesh.printer.received().contains("ZZZCW"));
  EXPECT_EQ(variables.setvals(), QStringList());
}

TEST_F(Faults, VariableSetWritesWhatWasGivenAndReadsItBack) {
  VariablePrinter printer("zqa");
  const QStringList a410 = at("KV-A410", printer.printer.portString());
  EXPECT_EQ(run(a410 + QStringList{"params", "set", "Density=12", "BTName=Shop-1"}), 0) << err.toStdString();
  EXPECT_EQ(printer.setvals(), QStringList({"bt_name=Shop-1", "density=12"}));
  // A printer that keeps something else than it was sent: a read-back mismatch.
  printer.raw["density"] = QByteArray("7\0", 2);
  EXPECT_EQ(runJson(a410 + QStringList{"params", "set", "Density=10"}), 6);
  EXPECT_TRUE(err.contains("density")) << err.toStdString();
}

TEST_F(Faults, ARestoreIsOfItsOwnModelAndUneditedUnlessForced) {
  BlockPrinter m730;
  const QString backup = app.path() + "m730.backup";
  ASSERT_EQ(run(at("KV-M730", m730.printer.portString()) + QStringList{"params", "backup", backup}), 0) << err.toStdString();

  // Another model of the same layout: refused, then restored with --force.
  BlockPrinter m735;
  QByteArray other = m735.block;
  other[34] = char(other[34] ^ 1);
  m735.block = SealedBlock(other);
  const QStringList onM735 = at("KV-M735", m735.printer.portString()) + QStringList{"params", "restore", backup, "--yes"};
  EXPECT_EQ(runJson(onM735), 2);
  EXPECT_TRUE(err.contains("KV-M730")) << err.toStdString();
  EXPECT_EQ(m735.current(), m735.block);
  EXPECT_FALSE(m735.printer.received().contains("ZZZCW"));
  EXPECT_EQ(run(onM735 + QStringList{"--force"}), 0) << err.toStdString();
  EXPECT_EQ(m735.current(), m730.current());

  // An edited backup: refused unless forced.
  QFile f(backup);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray text = f.readAll();
  f.close();
  const qsizetype at34 = text.indexOf("block=") + 6 + 34 * 2;
  text[at34 + 1] = text[at34 + 1] == '0' ? '1' : '0';
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
  f.close();
  const QStringList onM730 = at("KV-M730", m730.printer.portString()) + QStringList{"params", "restore", backup};
  EXPECT_EQ(runJson(onM730), 2);
  EXPECT_TRUE(err.contains("checksum")) << err.toStdString();

  // The preview names every byte that changes, named field or not.
  QByteArray changed = m730.current();
  changed[200] = char(changed[200] ^ 0x55);  // a byte no field of the form shows
  m730.block = SealedBlock(changed);
  ASSERT_EQ(run(onM730 + QStringList{"--force"}), 0) << err.toStdString();
  EXPECT_TRUE(out.contains("Density: ")) << out.toStdString();
  EXPECT_TRUE(out.contains(QString("byte 200: %1 -> ").arg(uint8_t(changed[200])))) << out.toStdString();

  // The read-back compares the whole block, not only the named fields.
  m730.dropsByte = 200;
  QJsonObject json;
  EXPECT_EQ(runJson(onM730 + QStringList{"--force", "--yes"}, &json), 6);
  // The byte the printer dropped is a change not kept: what was written, and what was read back.
  QJsonObject dropped;
  for (const QJsonValue &change : JsonResult(json).value("changes").toArray())
    if (change.toObject().value("field") == QString("byte 200")) dropped = change.toObject();
  EXPECT_EQ(dropped.value("kept"), QJsonValue(false)) << out.toStdString();
  // Written: the backup's byte; read back: the printer's own, which it kept.
  EXPECT_EQ(dropped.value("after").toString(), QString::number(uint8_t(changed[200] ^ 0x55)));
  EXPECT_EQ(dropped.value("read_back").toString(), QString::number(uint8_t(changed[200])));
  for (const QJsonValue &change : JsonResult(json).value("changes").toArray()) {
    if (change.toObject().value("field") != QString("byte 200")) {
      EXPECT_EQ(change.toObject().value("kept"), QJsonValue(true));
    }
  }
}

TEST_F(Faults, PrintTextRunsTheWindowsOpeningStepsSoAnEscPrinterGetsEscText) {
  BlockPrinter esc;
  esc.commandSet = 0;
  ASSERT_EQ(run(at("KV-B200", esc.printer.portString()) + QStringList{"print-text", "Hello"}), 0) << err.toStdString();
  const QByteArray sent = esc.printer.received();
  EXPECT_TRUE(sent.startsWith(QByteArray("\x1B\x1B\x08", 3))) << sent.toHex(' ').toStdString();
  EXPECT_TRUE(sent.contains("Hello"));
  EXPECT_FALSE(sent.contains("SIZE")) << sent.toStdString();
}

TEST_F(Faults, ACommandLineThatCannotBeCarriedOutSendsNothing) {
  BlockPrinter printer;
  VariablePrinter variables("zqa");
  const QString port = printer.printer.portString();
  const QStringList cases[] = {
      at("KV-M730", port) + QStringList{"send", "1B", "--read", "abc"},
      at("KV-M730", port) + QStringList{"params", "set", "Density"},
      at("KV-M730", port) + QStringList{"params", "get", "extra"},
      at("KV-M730", port) + QStringList{"print-text", QString::fromUtf8("打印")},  // not in the code page
      at("KV-M730", port) + QStringList{"send", "--text", QString::fromUtf8("打印\r\n")},
      at("KV-A410", variables.printer.portString()) + QStringList{"setvar", "bt_name", "a\"b"},
      at("KV-M730", port) + QStringList{"nosuchcommand"},
      {"--model", "KV-M730", "learn"},
  };
  for (const QStringList &args : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    EXPECT_EQ(runJson(args), 2);
  }
  EXPECT_EQ(printer.printer.connections(), 0);
  EXPECT_EQ(variables.printer.connections(), 0);
}

TEST_F(Faults, ParamsGetShowsWhatTheModelsFormShows) {
  BlockPrinter printer;
  QByteArray block = printer.block;
  block[34] = 3;  // a density every form lists
  printer.block = SealedBlock(block);
  const int stored = 3;
  struct Case {
    QString model;
    QString density;  // as the form lists it
    bool bluetooth;
  };
  const Case cases[] = {{"KV-M730", QString::number(stored), false},
                        {"KV-F670", QString::number(stored), true},
                        {"KV-Z900", QString::number(stored + 1), false}};  // its list counts from 1
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model.toStdString());
    QJsonObject json;
    ASSERT_EQ(runJson(at(c.model, printer.printer.portString()) + QStringList{"params", "get"}, &json), 0);
    const QJsonObject fields = JsonResult(json).value("fields").toObject();
    EXPECT_EQ(fields.value("Density").toString(), c.density);
    EXPECT_EQ(fields.contains("BTName"), c.bluetooth);
    EXPECT_FALSE(JsonResult(json).value("form").toString().startsWith("T_frm"));
  }
}

TEST_F(Faults, SeveralPrintersGiveOneJsonObjectPerLineInListOrder) {
  BlockPrinter good;
  BlockPrinter silent;
  silent.silent = true;
  app.writeFile("files/PrinterList.txt", QString("KV-M730|NET|NET,127.0.0.1:1\r\nKV-M730|NET|%1\r\nKV-F670|NET|%2\r\n")
                                             .arg(good.printer.portString(), silent.printer.portString())
                                             .toUtf8());
  EXPECT_EQ(run({"--all", "params", "get", "--json"}), 7);
  const QStringList lines = out.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 3) << out.toStdString();
  const int exits[] = {3, 0, 4};
  const QString ports[] = {"NET,127.0.0.1:1", good.printer.portString(), silent.printer.portString()};
  for (int i = 0; i < 3; ++i) {
    const QJsonObject o = QJsonDocument::fromJson(lines[i].toUtf8()).object();
    EXPECT_EQ(o.value("port").toString(), ports[i]);
    EXPECT_FALSE(o.value("printer").toString().isEmpty());
    EXPECT_EQ(o.value("ok").toBool(), exits[i] == 0);
    EXPECT_EQ(o.value("error").toObject().value("exit").toInt(), exits[i]) << lines[i].toStdString();  // 0: none
  }
}
