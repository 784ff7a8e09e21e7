// Every command's --json output, success and failure, against the published schema
// (docs/labelctl.schema.json), checked by python3-jsonschema; and the exit status each outcome
// gives, which is also the table of results that could mislead a script.
#include "block_commands.h"
#include "support/ctl_run.h"
#include "support/fakes.h"
#include "support/live_printer.h"
#include "variable_commands.h"
#include "support/source_tree.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs labelctl with --json against simulated printers, checks the exit status of each run, then
// validates the collected output against the schema in one pass. runRow puts real ports into a
// row's arguments, runs it and appends the printed lines to collected under the row's label.
// Validate writes such lines to a file and hands it to the Python script. Rows share the printers
// and the data folder, so their order matters. The last test gives Validate hand-written documents
// to show that it can also report problems.
const QString kSchema = testsupport::SourceTree() + "/docs/labelctl.schema.json";
const QString kValidator = testsupport::SourceTree() + "/scripts/validate_json.py";

// Runs the validator over "label<TAB>json" lines: its exit status and what it printed.
int Validate(const QString &lines, QString *report) {
  QTemporaryDir dir;
  const QString path = dir.filePath("lines.jsonl");
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return -1;
  f.write(lines.toUtf8());
  // Flushes the buffered bytes, which the Python process could otherwise find missing.
  f.close();
  QProcess p;
  // Brings the interpreter's own errors, such as a module that cannot be imported, into the report
  // as well.
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start("python3", {kValidator, kSchema, path});
  // Also false when python3 could not be started; the report is then left as it was.
  if (!p.waitForFinished(60000)) return -1;
  *report = QString::fromUtf8(p.readAll());
  // An exit code means something only after a normal exit, so a crash gives -1 and cannot pass for
  // the 0 or 1 the tests expect.
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

struct Row {
  const char *what;
  QStringList args;  // "%m73", "%zqa", "%zpl", "%mem", "%tsplmem" and "%closed" stand for those printers' ports
  // Compared with the status of the run and, when one envelope is printed, with its error.exit
  // too.
  int exit;
  int lines = 1;     // envelopes printed
};

struct CtlSchema : ::testing::Test {
  TempAppFolder app;
  TestContext t{app.path(), true};  // real devices and waits
  LivePrinters sims;
  // Port text by placeholder name, without the "%" that runRow puts in front when it searches.
  QMap<QString, QString> ports;
  QString out, err;
  QString collected;  // every envelope printed, labelled

  void startPrinter(const QString &as, const char *profileName) { ports.insert(as, sims.start(profileName).net()); }
  // Runs one row with --json and checks what every envelope must hold whatever the schema says:
  // one JSON object per line, ok and error.exit agreeing with the exit status.
  void runRow(const Row &row, DeviceFactory *devices, Clock *clock) {
    SCOPED_TRACE(row.what);
    QStringList args;
    for (QString a : row.args) {
      // Plain text replacement in key order, so no name may be the beginning of another: with
      // "mem" and a new "mem2", "%mem2" would turn into the port of "mem" followed by a 2.
      // "%tsplmem" is left alone by "mem" because the "%" belongs to the search.
      for (auto it = ports.cbegin(); it != ports.cend(); ++it) a.replace("%" + it.key(), it.value());
      args << a;
    }
    const int exit = RunCtlCapturing(args + QStringList{"--json"}, {app.path(), devices, clock, 1033}, &out, &err);
    EXPECT_EQ(exit, row.exit) << err.toStdString() << out.toStdString();
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    // A wrong count leaves only this function: the row adds nothing to collected and the following
    // rows still run.
    ASSERT_EQ(lines.size(), row.lines) << out.toStdString();
    for (const QString &line : lines) {
      QJsonParseError error{};
      const QJsonObject o = QJsonDocument::fromJson(line.toUtf8(), &error).object();
      EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
      // With several printers each envelope tells of its own printer while the status covers the
      // whole run. In the --all row one printer answers and the other does not, so the status 7
      // need not match either line.
      if (row.lines == 1) {
        EXPECT_EQ(o.value("ok").toBool(), exit == 0) << line.toStdString();
        EXPECT_EQ(o.value("error").toObject().value("exit").toInt(), exit) << line.toStdString();  // 0: no error
      }
      // A tab in the label would be taken for the separator before the JSON. The two-argument
      // arg() fills both places in one pass, so a "%1" inside the label or the JSON stays as it
      // is.
      collected += QString("%1\t%2\n").arg(QString::fromLatin1(row.what).replace('\t', ' '), line);
    }
  }
};

}  // namespace

TEST_F(CtlSchema, EveryCommandsOutputMatchesTheSchemaOnSuccessAndFailure) {
  startPrinter("m73", "m73");
  startPrinter("zqa", "zqa");
  startPrinter("zpl", "zqa-zpl");
  startPrinter("mem", "memory");
  startPrinter("tsplmem", "tspl-memory");
  ports.insert("closed", LoopbackNet(ClosedLoopbackPort()));
  // Entry 0 answers and entry 1 is closed, which is what gives the --all row two envelopes and a
  // mixed result.
  app.writeFile("files/PrinterList.txt", QString("KV-M730|NET|%1\r\nKV-M730|NET|%2\r\n").arg(ports["m73"], ports["closed"]).toUtf8());
  app.writeFile("font.bin", QByteArray(1500, 'f'));
  app.writeFile("label.prn", "^XA^FDx^FS^XZ");
  app.writeFile("update.bin", "not an update file");
  QImage picture(16, 8, QImage::Format_RGB32);
  picture.fill(Qt::black);
  ASSERT_TRUE(picture.save(app.path() + "picture.png"));
  const QString dir = app.path();
  const QStringList m73{"--model", "KV-M730", "--port", "%m73"};
  const QStringList zqa{"--model", "KV-A410", "--port", "%zqa"};
  const QStringList zpl{"--model", "KV-A410", "--port", "%zpl"};
  const QStringList mem{"--model", "KV-U410", "--port", "%mem"};
  const QStringList tsplmem{"--model", "KV-M730", "--port", "%tsplmem"};
  const QStringList closed{"--model", "KV-M730", "--port", "%closed"};

  // Keep the order. "printers add" appends entry 2 after 0 and 1, "modify" changes it and "delete"
  // removes it again, so --all later meets two printers. Deleting entry 1 without --yes is refused
  // and leaves it in place. Each backup row must also come before the restore rows that read its
  // file.
  const QList<Row> rows = {
      // Refused before any printer is asked: printer and port are null.
      {"no such command", {"nope"}, 2},
      {"no such printer", {"--printer", "9", "test"}, 2},
      {"a missing data folder", {"--files", "/nonexistent", "printers"}, 2},
      {"printers", {"printers"}, 0},
      {"printers add", {"printers", "add", "KV-B200", "--port", "NET,127.0.0.1:9"}, 0},
      {"printers add of no model", {"printers", "add", "KV-NONE", "--port", "USB"}, 2},
      {"printers modify", {"printers", "modify", "2", "--name", "KV-M730"}, 0},
      {"printers delete", {"printers", "delete", "2", "--yes"}, 0},
      {"printers delete without --yes", {"printers", "delete", "1"}, 2},
      // The main window's functions.
      {"test", m73 + QStringList{"test"}, 0},
      {"test unreachable", closed + QStringList{"test"}, 3},
      {"several printers, one line each", {"--all", "test"}, 7, 2},
      {"detect", m73 + QStringList{"detect"}, 0},
      {"info", zqa + QStringList{"info"}, 0},  // production_date null with its reason
      {"getvar", zqa + QStringList{"getvar", "density"}, 0},
      {"getvar of no such variable", zqa + QStringList{"getvar", "no_such"}, 4},
      {"send", m73 + QStringList{"send", "--text", "ZZZGETSN\r\n", "--read", "4"}, 0},
      {"send of no hex", m73 + QStringList{"send", "4G"}, 2},
      {"print-text", m73 + QStringList{"print-text", "Hello"}, 0},
      {"factory-reset without --yes", m73 + QStringList{"factory-reset"}, 2},
      // Parameters, both form families.
      {"params get block", m73 + QStringList{"params", "get"}, 0},
      {"params get --raw", m73 + QStringList{"params", "get", "--raw"}, 0},
      {"params set block", m73 + QStringList{"params", "set", "Density=3"}, 0},
      {"params backup block", m73 + QStringList{"params", "backup", dir + "m73.bak"}, 0},
      {"params restore block", m73 + QStringList{"params", "restore", dir + "m73.bak"}, 0},
      {"params restore block --yes", m73 + QStringList{"params", "restore", dir + "m73.bak", "--yes"}, 0},
      {"params get variables", zqa + QStringList{"params", "get"}, 0},
      {"params set variables", zqa + QStringList{"params", "set", "Density=7"}, 0},
      {"params set of no field", zqa + QStringList{"params", "set", "Nope=1"}, 2},
      {"params backup variables", zqa + QStringList{"params", "backup", dir + "zqa.bak"}, 0},
      {"params restore variables", zqa + QStringList{"params", "restore", dir + "zqa.bak", "--yes"}, 0},
      {"params of an unreachable printer", closed + QStringList{"params", "get"}, 3},
      {"apply", m73 + QStringList{"apply", "Density=3"}, 0},
      {"apply --check variables", zqa + QStringList{"apply", "Density=6", "--check"}, 0},
      {"apply of a value the form lacks", m73 + QStringList{"apply", "Density=99"}, 2},
      // Downloads and stored files.
      {"userfont download", mem + QStringList{"userfont", "download", dir + "font.bin", "--charset", "GBK"}, 0},
      {"userfont of a missing file", mem + QStringList{"userfont", "download", dir + "none.bin", "--charset", "GBK"}, 1},
      {"update inspect of a damaged file", {"update", "inspect", dir + "update.bin"}, 1},
      {"files list", tsplmem + QStringList{"files", "list", "--memory", "flash"}, 0},
      {"files space", tsplmem + QStringList{"files", "space"}, 0},
      {"files list on a ZPL printer", zpl + QStringList{"files", "list", "--memory", "flash"}, 5},
      {"fonts list", mem + QStringList{"fonts", "list"}, 0},
      {"fonts download", mem + QStringList{"fonts", "download", dir + "font.bin", "--id", "V05"}, 0},
      {"fonts delete of no font", mem + QStringList{"fonts", "delete", "V99none.ttf"}, 2},
      {"storage", mem + QStringList{"storage"}, 0},
      {"bitmaps list", mem + QStringList{"bitmaps", "list"}, 0},
      {"templates download", mem + QStringList{"templates", "download", dir + "label.prn", "--language", "ZPL"}, 0},
      {"templates list", mem + QStringList{"templates", "list"}, 0},
      {"autoform get", mem + QStringList{"autoform", "get"}, 0},
      {"image convert", {"image", "convert", dir + "picture.png", dir + "picture.bmp"}, 0},
      {"image convert of no picture", {"image", "convert", dir + "none.png", dir + "none.bmp"}, 1},
      // Finding printers and why one cannot be reached.
      {"doctor", closed + QStringList{"doctor"}, 3},
      {"doctor of a printer that answers", m73 + QStringList{"doctor"}, 0},
      {"discover", {"discover", "--subnet", "127.0.0.1/32", "--port", ports["m73"].section(':', -1), "--timeout", "500"}, 0},
  };
  for (const Row &row : rows) runRow(row, t.liveDevices.get(), &t.liveClock);

  // A printer that keeps none of a write: the change shape with kept false and what was read back.
  const QByteArray block = labelsim::m73Block();
  // The same block answers every read request and other bytes get no reply, so the read after the
  // write still shows the old density.
  t.devices.onWrite = [&](FakeDeviceFactory &f, const QByteArray &bytes) {
    if (bytes == "ZZZCR\n") f.reply(block);
  };
  // The new value must differ from the stored one, or there would be no change to report: a stored
  // 4 is set to 5, anything else to 4. The cast keeps a byte above 127 from becoming negative.
  const int density = static_cast<uint8_t>(block[34]) == 4 ? 5 : 4;
  // Takes the fake devices and clock, unlike the table above, because the reply is scripted here.
  runRow({"a write the printer did not keep", {"--model", "KV-M730", "--port", "USB", "params", "set", QString("Density=%1").arg(density)}, 6},
         &t.devices, &t.clock);
  const QJsonArray changes = JsonResult(out).value("changes").toArray();
  // Stops the test before changes[0] is read from an empty array.
  ASSERT_EQ(changes.size(), 1) << out.toStdString();
  // Compares the whole object, so an extra key fails as well. With a stored 3, for example, before
  // and read_back are "3" and after is "4", all as strings, while the byte offset is a number.
  EXPECT_EQ(changes[0].toObject(), QJsonObject({{"field", "Density"}, {"bytes", QJsonArray{34}}, {"before", QString::number(uint8_t(block[34]))},
                                                {"after", QString::number(density)}, {"kept", false},
                                                {"read_back", QString::number(uint8_t(block[34]))}}));

  QString report;
  EXPECT_EQ(Validate(collected, &report), 0) << report.toStdString();
  // Each collected document ends in one newline, so the count shows that the validator read them
  // all and skipped none.
  EXPECT_TRUE(report.contains(QString("%1 documents, 0 problems").arg(collected.count('\n')))) << report.toStdString();
}

// The schema does reject what the envelope rules out, so that the table above can fail.
TEST(CtlSchemaFile, RejectsTheShapesItRulesOut) {
  // The label before the tab names the rule a document breaks, so a failure below tells which rule
  // the schema no longer enforces.
  const QStringList bad = {
      R"(camel key	{"schema":1,"ok":true,"printer":"KV-M730","port":"USB","result":{"commandSet":1}})",
      R"(no printer key	{"schema":1,"ok":true,"port":"USB","result":{}})",
      R"(empty error key	{"schema":1,"ok":false,"printer":null,"port":null,"error":{"key":"","code":0,"message":"x","exit":4}})",
      R"(result beside error	{"schema":1,"ok":false,"printer":null,"port":null,"result":{},"error":{"key":"k","code":0,"message":"x","exit":4}})",
      R"(old change shape	{"schema":1,"ok":true,"printer":null,"port":null,"result":{"changes":[{"field":"Density","from":"3","to":"4"}]}})",
      R"(items without kind	{"schema":1,"ok":true,"printer":null,"port":null,"result":{"items":[]}})",
      R"(another version	{"schema":2,"ok":true,"printer":null,"port":null,"result":{}})",
  };
  // Has the "kind" that "items without kind" lacks, and must pass, so a validator that rejects
  // everything would be noticed.
  const QString good = R"(good	{"schema":1,"ok":true,"printer":null,"port":null,"result":{"kind":"files","items":[{"name":"a"}]}})";
  QString report;
  EXPECT_EQ(Validate(good + "\n", &report), 0) << report.toStdString();
  EXPECT_EQ(Validate(bad.join('\n') + "\n", &report), 1) << report.toStdString();
  // One rejected line is enough for the status 1 above, so each label is looked for in the report
  // on its own.
  for (const QString &line : bad) EXPECT_TRUE(report.contains(line.section('\t', 0, 0) + ":")) << line.toStdString();
}
