// labelctl doctor: the connection doctor's checks per printer, as text and JSON.
#include "support/ctl_run.h"
#include "support/fakes.h"
#include "support/live_printer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {
// Runs labelctl's doctor command on a printer that answers and on a port where nothing listens,
// and checks the text, the JSON and the exit status. SetUp starts the simulated printer and
// prepares both port strings. Each test calls run() and then reads out directly, or through
// line(), which parses one printer's JSON object from the latest output.
struct DoctorCtl : ::testing::Test {
  TempAppFolder app;
  TestContext t{app.path(), true};
  LivePrinter sim{labelsim::Profile{}};
  QString answering, closed;
  QString out, err;

  void SetUp() override {
    ASSERT_TRUE(sim.start());
    answering = sim.net();
    closed = LoopbackNet(ClosedLoopbackPort());
  }
  int run(const QStringList &args) {
    return RunCtlCapturing(args, {app.path(), t.liveDevices.get(), &t.liveClock, 1033}, &out, &err);
  }
  // value() gives an empty string past the last line, so a missing line becomes an empty object
  // and fails the checks instead of crashing.
  QJsonObject line(int index) const {
    return QJsonDocument::fromJson(out.split('\n', Qt::SkipEmptyParts).value(index).toUtf8()).object();
  }
};
}  // namespace

TEST_F(DoctorCtl, ReportsEachCheckWithItsCureAndTheExitStatusSaysWhetherACauseWasFound) {
  EXPECT_EQ(run({"--model", "KV-M730", "--port", answering, "doctor"}), 0);
  EXPECT_EQ(out, "KV-M730 (" + answering + ")\n  pass  127.0.0.1 answers on port " + answering.section(':', 1) + ".\n");

  EXPECT_EQ(run({"--model", "KV-M730", "--port", closed, "doctor"}), 3);
  EXPECT_TRUE(out.contains("  fail  Nothing answers on port " + closed.section(':', 1) + " at 127.0.0.1")) << out.toStdString();
  EXPECT_TRUE(out.contains("\n        Check that 127.0.0.1 is the printer's address")) << out.toStdString();
  EXPECT_EQ(err, QString("labelctl: a cause was found (see the checks)\n"));

  EXPECT_EQ(run({"--model", "KV-M730", "--port", closed, "doctor", "--json"}), 3);
  const QJsonObject failed = line(0);
  EXPECT_FALSE(failed["ok"].toBool());
  // A failed run still carries its result, so the checks can be read beside the error object.
  const QJsonObject check = JsonResult(failed)["checks"].toArray().at(0).toObject();
  EXPECT_EQ(check["check"].toString(), QString("network"));
  EXPECT_EQ(check["result"].toString(), QString("fail"));
  EXPECT_TRUE(check["cure"].toString().startsWith("Check that 127.0.0.1"));
  EXPECT_EQ(failed["error"].toObject()["exit"].toInt(), 3);
  EXPECT_EQ(failed["error"].toObject()["key"].toString(), QString("cause_found"));
}

TEST_F(DoctorCtl, AllChecksEveryPrinterOfTheList) {
  app.writeFile("files/PrinterList.txt",
                ("KV-M730|NET|" + answering + "\r\nKV-B200|NET|" + closed + "\r\nKV-R400|COM|ttyNOPE9,BAUDRATE_9600\r\n").toLatin1());
  // With several printers the status is 7, not the 3 that the closed port gives alone.
  EXPECT_EQ(run({"--all", "doctor", "--json"}), 7);  // some printers failed
  EXPECT_TRUE(line(0)["ok"].toBool());
  EXPECT_FALSE(line(1)["ok"].toBool());
  const QJsonObject device = JsonResult(line(2))["checks"].toArray().at(0).toObject();
  EXPECT_EQ(device["check"].toString(), QString("device"));
  // The list's "ttyNOPE9,BAUDRATE_9600" is reported as a full device path, without the settings
  // after the comma.
  EXPECT_EQ(device["device"].toString(), QString("/dev/ttyNOPE9"));
  EXPECT_TRUE(device["devices"].isArray());
}
