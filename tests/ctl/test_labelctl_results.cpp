// labelctl's results where a value, a list or an exit status could mislead a script: a date that
// cannot be decoded, a mistyped data folder, an unanswered variable, a command set that cannot
// serve the command, the template list's last piece, a foreign user-font acknowledgement.
#include "server.h"
#include "support/ctl_run.h"
#include "support/fakes.h"
#include "variable_commands.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {
// Runs labelctl in-process against simulated printers and checks the exit status together with the
// text or JSON it printed. startPrinter starts a labelsim server and returns the text the tests
// pass after --port, while the server stays in sims so its log can be read later. Each run
// replaces out and err, so json() parses the latest output and must be read before the next run.
// The template list test uses a fake device with a scripted reply instead of a server.
struct CtlResults : ::testing::Test {
  TempAppFolder app;
  TestContext t{app.path(), true};  // real devices and waits
  std::vector<std::unique_ptr<labelsim::Server>> sims;
  QString out, err;

  QString startPrinter(const labelsim::Profile &profile) {
    sims.push_back(std::make_unique<labelsim::Server>(profile));
    const int port = sims.back()->start(0);
    EXPECT_GT(port, 0);
    return QString("NET,127.0.0.1:%1").arg(port);
  }
  QString startPrinter(const char *name) {
    labelsim::Profile p;
    EXPECT_TRUE(labelsim::builtinProfile(name, &p) || labelsim::variableProfile(name, &p)) << name;
    return startPrinter(p);
  }
  int run(const QStringList &args) {
    return RunCtlCapturing(args, {app.path(), t.liveDevices.get(), &t.liveClock, 1033}, &out, &err);
  }
  QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};
}  // namespace

TEST_F(CtlResults, AProductionDateThatCannotBeDecodedIsNullWithItsReason) {
  const QString port = startPrinter("zqa");  // serial A410SIM00001: no year and week digits
  ASSERT_EQ(run({"--model", "KV-A410", "--port", port, "--json", "info"}), 0) << err.toStdString();
  EXPECT_TRUE(json().value("production_date").isNull()) << out.toStdString();
  EXPECT_TRUE(json().value("production_date_problem").toString().contains("year and week")) << out.toStdString();
  EXPECT_EQ(json().value("serial").toString(), "A410SIM00001");
  ASSERT_EQ(run({"--model", "KV-A410", "--port", port, "info"}), 0);
  // The "=" matters: "production_date" alone would also match the production_date_problem line
  // expected next.
  EXPECT_FALSE(out.contains("production_date=")) << out.toStdString();
  EXPECT_TRUE(out.contains("production_date_problem=")) << out.toStdString();
}

TEST_F(CtlResults, AMistypedDataFolderFailsEvenForThePrinterList) {
  EXPECT_EQ(run({"--files", app.path() + "nonexistent", "printers", "--json"}), 2);
  // The default of true makes a missing "ok" fail here instead of passing as false.
  EXPECT_EQ(json().value("ok").toBool(true), false) << out.toStdString();
  EXPECT_TRUE(err.contains("has no PrinterTypeList_Label.ini")) << err.toStdString();
  // The same command without --files succeeds, so the 2 above comes from the folder and not from
  // the list.
  EXPECT_EQ(run({"printers", "--json"}), 0) << err.toStdString();
}

TEST_F(CtlResults, AVariableThePrinterDoesNotHaveIsNotAnEmptyValue) {
  const QString port = startPrinter("zqa");
  EXPECT_EQ(run({"--model", "KV-A410", "--port", port, "--json", "getvar", "no_such"}), 4);
  EXPECT_EQ(json().value("ok").toBool(true), false) << out.toStdString();
  EXPECT_FALSE(json().contains("value"));
  // The same printer does answer for density, so the 4 above is about the variable and not the
  // connection.
  EXPECT_EQ(run({"--model", "KV-A410", "--port", port, "getvar", "density"}), 0);
}

TEST_F(CtlResults, TsplMemoryCommandsAreRefusedOnAVariablePrinterSetToAnotherLanguage) {
  const QString zpl = startPrinter("zqa-zpl");
  EXPECT_EQ(run({"--model", "KV-A410", "--port", zpl, "files", "list", "--memory", "flash"}), 5);
  EXPECT_TRUE(err.contains("does not offer this function")) << err.toStdString();
  for (const QString &line : sims[0]->log()) EXPECT_FALSE(line.contains("ZZZ")) << line.toStdString();
}

TEST(CtlTemplateList, TheReplysLastPieceIsNeverListedAsInTheFileManager) {
  TempAppFolder app;
  TestContext t(app.path());
  t.devices.onWrite = [](FakeDeviceFactory &f, const QByteArray &bytes) {
    // The length is explicit because the reply ends in a NUL, which a plain C string would drop: 9
    // + 1 + 9 characters and the NUL make 20.
    if (bytes.contains("getval \"labels\"")) f.reply(QByteArray("a.zpl.prn,b.zpl.prn\0", 20));
  };
  QString out, err;
  EXPECT_EQ(RunCtlCapturing({"--model", "KV-U410", "--port", "USB", "templates", "list"},
                            {app.path(), &t.devices, &t.clock, 1033}, &out, &err),
            0)
      << err.toStdString();
  // Two names arrive and one is listed, as the piece after the last comma is left out. The tab
  // separates the stored name from the shown one, which lacks ".zpl".
  EXPECT_EQ(out, QString("a.zpl.prn\ta.prn\n"));
}

TEST_F(CtlResults, AForeignUserFontAcknowledgementIsABadAnswer) {
  labelsim::Profile p;
  ASSERT_TRUE(labelsim::builtinProfile("memory", &p));
  // Set before startPrinter, which hands the profile to the server.
  p.storage.packetFaults.wrongIndexAt = 0;
  const QString port = startPrinter(p);
  app.writeFile("font.bin", QByteArray(2048, 'f'));
  EXPECT_EQ(run({"--model", "KV-U410", "--port", port, "userfont", "download", app.path() + "font.bin", "--charset", "GBK"}), 4)
      << err.toStdString();
}
