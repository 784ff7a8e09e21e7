// Printers whose replies carry no frame, answering late, dripping, cut short or with stray
// bytes, over a real TCP connection and a pseudo-terminal: every value labelctl shows is the
// printer's own answer to that question or null, and such a run never exits 0.
#include "support/ctl_run.h"
#include "support/fakes.h"
#include "support/live_printer.h"
#include "variable_commands.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The values of a labelctl JSON result: the settings of a form, or the top-level values.
QJsonObject ValuesOf(const QJsonObject &result) {
  if (result.contains("fields")) return result.value("fields").toObject();
  QJsonObject values;
  for (const char *key : {"value", "serial", "printed_length", "firmware", "production_date", "command_set"})
    if (result.contains(key)) values.insert(key, result.value(key));
  return values;
}

struct ReplyIntegrity : ::testing::Test {
  TempAppFolder app;
  TestContext t{app.path(), true};  // real devices and waits
  QString out, err;

  struct Printer {
    std::unique_ptr<LivePrinter> server;
    QString port;
  };
  Printer start(const char *profileName, bool pty, labelsim::Faults faults = {},
                const std::function<void(labelsim::Profile &)> &change = {}) {
    labelsim::Profile profile = LivePrinter::ProfileOf(profileName);
    if (change) change(profile);
    Printer p{std::make_unique<LivePrinter>(profile, faults), {}};
    p.server->start(0, "127.0.0.1", pty);
    p.port = pty ? p.server->ptyPath() + ",BAUDRATE_115200" : p.server->net();
    return p;
  }
  int run(const QStringList &args, QJsonObject *json) {
    const int code = RunCtlCapturing(args + QStringList{"--json"}, {app.path(), t.liveDevices.get(), &t.liveClock, 1033},
                                     &out, &err);
    *json = JsonResult(out);
    return code;
  }
};

}  // namespace

TEST_F(ReplyIntegrity, EveryValueIsThePrintersAnswerToThatQuestionOrNotRead) {
  struct Case {
    const char *what;
    const char *profile;
    const char *model;
    QStringList command;
    bool pty;
    labelsim::Faults faults;
    std::function<void(labelsim::Profile &)> change;
    QStringList notRead;  // values that must be null
  };
  labelsim::Faults late, drip, cut, stray, strayLater;
  late.delayMs = 700;
  drip.splitBytes = 1;
  drip.splitGapMs = 400;
  cut.cutBytes = 2;
  stray.stray = "STRAY";
  strayLater.stray = QByteArray("zpl\0", 4);  // a whole answer of another question
  strayLater.strayAfter = 6;
  auto slowDensity = [](labelsim::Profile &p) { p.slowVariables.insert("density", 700); };
  const Case cases[] = {
      {"every reply 700 ms late", "m73", "KV-M730", {"info"}, false, late, {}, {"firmware"}},
      {"every reply 700 ms late", "m73", "KV-M730", {"info"}, true, late, {}, {"firmware"}},
      {"every reply 700 ms late", "zqa", "KV-A410", {"info"}, false, late, {}, {"firmware"}},
      {"one variable 700 ms late", "zqa", "KV-A410", {"params", "get"}, false, {}, slowDensity, {"Density"}},
      {"one variable 700 ms late", "zqa", "KV-A410", {"params", "get"}, true, {}, slowDensity, {"Density"}},
      {"a reply dripping a byte every 400 ms", "zqa", "KV-A410", {"params", "get"}, false, drip, {}, {}},
      {"a reply dripping a byte every 400 ms", "zqa", "KV-A410", {"getvar", "ppl"}, false, drip, {}, {"value"}},
      {"a reply cut before its end byte", "zqa", "KV-A410", {"getvar", "ppl"}, false, cut, {}, {"value"}},
      {"a reply cut before its end byte", "zqa", "KV-A410", {"params", "get"}, false, cut, {}, {}},
      {"stray bytes after the request", "zqa", "KV-A410", {"getvar", "bt_name"}, true, stray, {}, {"value"}},
      {"stray bytes after the request", "zqa", "KV-A410", {"getvar", "bt_name"}, false, stray, {}, {"value"}},
      {"another answer after the sixth request", "zqa", "KV-A410", {"params", "get"}, true, strayLater, {}, {}},
      {"stray bytes after the request", "tspl", "KV-M730", {"detect"}, true, stray, {}, {"commandSet"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(QString("%1: %2 %3 over %4").arg(c.what, c.model, c.command.join(' '), c.pty ? "a pseudo-terminal" : "TCP")
                     .toStdString());
    // What the printer answers when it is healthy.
    Printer healthy = start(c.profile, c.pty);
    QJsonObject truth;
    ASSERT_EQ(run(QStringList{"--model", c.model, "--port", healthy.port} + c.command, &truth), 0) << err.toStdString();
    const QJsonObject trueValues = ValuesOf(truth);
    ASSERT_FALSE(trueValues.isEmpty());

    Printer faulty = start(c.profile, c.pty, c.faults, c.change);
    QJsonObject got;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(run(QStringList{"--model", c.model, "--port", faulty.port} + c.command, &got), 4) << out.toStdString();
    // A form read of 24 variables whose every reply misbehaves still ends well within 1.5 times
    // the deadlines of its reads (24 x 550 ms).
    EXPECT_LT(timer.elapsed(), 19800) << "an exchange must have an end";
    const QJsonObject values = ValuesOf(got);
    for (auto it = values.begin(); it != values.end(); ++it) {
      if (it.value().isNull()) continue;
      EXPECT_EQ(it.value(), trueValues.value(it.key())) << it.key().toStdString() << " in " << out.toStdString();
    }
    for (const QString &key : c.notRead)  // null, or not given at all
      EXPECT_TRUE(values.value(key).isNull() || values.value(key).isUndefined()) << key.toStdString() << " in " << out.toStdString();
  }
}

TEST_F(ReplyIntegrity, ANewOpenerOfASerialLineNeverTakesTheAnswerLeftForAnEarlierOne) {
  // A program asked the printer and was stopped before the answer came; the next one opens the
  // line while that answer is still on its way.
  labelsim::Faults slow;
  slow.delayMs = 150;
  Printer printer = start("zqa-zpl", true, slow);
  const QByteArray path = printer.server->ptyPath().toLocal8Bit();
  const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  const QByteArray question("\x1B\x1C& V1 getval \"ppl\"\r\n");
  ASSERT_EQ(::write(fd, question.constData(), static_cast<size_t>(question.size())), question.size());
  ::close(fd);
  QJsonObject got;
  const int code = run({"--model", "KV-M730", "--port", printer.port, "detect"}, &got);
  // The TSPL printer's own answer, or none: never the "z" of the earlier question's "zpl".
  if (code == 0) EXPECT_EQ(got.value("command_set").toInt(), 1) << out.toStdString();
  else EXPECT_EQ(code, 4) << out.toStdString();
}

// A backup of a printer that answers late holds only values read cleanly: with every reply late
// nothing is saved; with one variable late the file is partial, names it and leaves it out, and
// no other value is shifted. Restore refuses such a file unless forced, and forced it never
// writes the value that was not read.
TEST_F(ReplyIntegrity, ABackupOfALatePrinterHoldsOnlyCleanValuesAndIsNotRestoredUnlessForced) {
  auto varLines = [](const QString &path) {
    QFile f(path);
    QStringList lines;
    if (!f.open(QIODevice::ReadOnly)) return lines;
    for (const QByteArray &line : f.readAll().split('\n'))
      if (line.startsWith("var.")) lines << QString::fromUtf8(line.trimmed());
    return lines;
  };
  QJsonObject got;
  Printer healthy = start("zqa", false);
  const QString whole = app.path() + "whole.bak";
  ASSERT_EQ(run({"--model", "KV-A410", "--port", healthy.port, "params", "backup", whole}, &got), 0) << err.toStdString();
  const QStringList trueLines = varLines(whole);
  ASSERT_TRUE(trueLines.contains("var.density=8"));

  labelsim::Faults late;
  late.delayMs = 700;
  Printer allLate = start("zqa", false, late);
  const QString lateBackup = app.path() + "late.bak";
  EXPECT_EQ(run({"--model", "KV-A410", "--port", allLate.port, "params", "backup", lateBackup}, &got), 4);
  EXPECT_FALSE(QFile::exists(lateBackup)) << out.toStdString();

  Printer slowDensity = start("zqa", false, {}, [](labelsim::Profile &p) { p.slowVariables.insert("density", 700); });
  const QString partial = app.path() + "partial.bak";
  EXPECT_EQ(run({"--model", "KV-A410", "--port", slowDensity.port, "params", "backup", partial}, &got), 4);
  EXPECT_TRUE(got.value("partial").toBool()) << out.toStdString();
  const QStringList partialLines = varLines(partial);
  EXPECT_EQ(partialLines.size(), trueLines.size() - 1);
  for (const QString &line : partialLines) EXPECT_TRUE(trueLines.contains(line)) << line.toStdString();
  QFile f(partial);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("\npartial=var.density\n"));

  // A printer whose density and speed were changed since.
  Printer target = start("zqa", false, {}, [](labelsim::Profile &p) {
    p.variables["density"] = "12";
    p.variables["speed"] = "6";
  });
  auto writes = [&] { return target.server->log().filter("setval"); };
  EXPECT_EQ(run({"--model", "KV-A410", "--port", target.port, "params", "restore", partial, "--yes"}, &got), 2);
  EXPECT_TRUE(writes().isEmpty()) << writes().join('\n').toStdString();
  EXPECT_EQ(run({"--model", "KV-A410", "--port", target.port, "params", "restore", partial, "--yes", "--force"}, &got), 5);
  EXPECT_EQ(writes(), QStringList{"setval \"speed\" \"4\""});
}
