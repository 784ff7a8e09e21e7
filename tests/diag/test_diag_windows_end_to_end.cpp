// The diagnostics windows against the virtual printer over TCP.
#include "windows/diag/command_test_window.h"
#include "windows/diag/printer_info_window.h"
#include "windows/diag/test_text_window.h"
#include "diag_commands.h"
#include "link/port_devices.h"
#include "server.h"
#include "support/fakes.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// A context whose printer objects talk TCP to an in-process labelsim.
struct DiagEndToEnd : ::testing::Test {
  TempAppFolder app;
  ScriptedMessages messages;
  ScriptedFiles files;
  RecordingClock clock;
  ScriptedPrograms programs;
  ScriptedPorts ports;
  PortDeviceFactory devices;
  std::unique_ptr<labelsim::Server> sim;
  std::unique_ptr<AppContext> ctx;

  void SetUp() override { devices.setReadTimeoutMs(300); }

  void start(const labelsim::Profile &profile, int kind = 1) {
    sim = std::make_unique<labelsim::Server>(profile);
    ASSERT_GT(sim->start(0), 0) << sim->error().toStdString();
    Services s{&messages, &files, &clock, &programs, &ports, &devices};
    ctx = std::make_unique<AppContext>(app.path(), s);
    ctx->Start({"prog", "-EN"}, 1033);
    ctx->current = {"TEST-P", "NB10", QString("NET,127.0.0.1:%1").arg(sim->port()), CommandSetFromNumber(kind)};
    ASSERT_EQ(MakePrinterObject(*ctx), 0);
  }
  // The printer handles what arrives on its own thread: wait for its log line.
  bool logged(const QString &line) {
    for (int i = 0; i < 100; ++i) {
      if (sim->log().contains(line)) return true;
      QTest::qWait(20);
    }
    return false;
  }
};
}  // namespace

TEST_F(DiagEndToEnd, PrinterInformationReadsTheVirtualPrinter) {
  labelsim::Profile profile;
  profile.serial = "KV5120001";
  profile.journey = 12345;
  start(profile);
  PrinterInfoWindow w(*ctx);
  w.setToday([] { return QDate(2025, 6, 1); });
  w.show();
  EXPECT_EQ(w.findChild<QLabel *>("lblProduceDateV")->text(),
            QLocale::system().toString(QDate(2025, 3, 17), QLocale::ShortFormat));
  EXPECT_EQ(w.findChild<QLabel *>("lblPrintLengthV")->text(),
            QString("37") + QLocale::system().decimalPoint() + "035 (m)");
  EXPECT_EQ(w.findChild<QLabel *>("lblFirmwareVerV")->text(), QString("V 1.2.3"));
  EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(DiagEndToEnd, LabelWindowPrintsATsplLabel) {
  start(labelsim::Profile{});
  LabelTestTextWindow w(*ctx, "48");
  w.show();
  w.findChild<QLineEdit *>("txtPrintableWidth")->setText("40");
  w.findChild<QPlainTextEdit *>("txtPrintText")->setPlainText("Hello\nSay \"hi\"");
  w.btnPrintClick();
  EXPECT_TRUE(messages.shown.isEmpty());
  ASSERT_TRUE(logged("TSPL PRINT 1")) << sim->log().join('\n').toStdString();
  const QStringList log = sim->log();
  EXPECT_EQ(log, QStringList({"TSPL CLS", "TSPL SIZE 40 mm,30 mm", "TSPL TEXT at 10,10 font \"9\" rotation 0 scale 1,1: Hello",
                              "TSPL TEXT at 10,64 font \"9\" rotation 0 scale 1,1: Say \"hi\"", "TSPL PRINT 1"}));
}

TEST_F(DiagEndToEnd, PlainWindowSendsZplAndText) {
  labelsim::Profile profile;
  profile.commandSets = {"CPCL", "ZPL"};
  start(profile, 4);
  PlainTestTextWindow w(*ctx);
  w.show();
  w.findChild<QPlainTextEdit *>("txtPrintText")->setPlainText("Test");
  w.btnPrintClick();
  EXPECT_TRUE(logged("ZPL label, text: Test")) << sim->log().join('\n').toStdString();
  ctx->current.ProtocolKind = CommandSet::Cpcl;
  w.btnPrintClick();
  EXPECT_TRUE(logged("text line (CR LF): Test")) << sim->log().join('\n').toStdString();
  EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(DiagEndToEnd, ConsoleSendsAndReadsTheAnswer) {
  labelsim::Profile profile = labelsim::ConsoleProfile();
  labelsim::setConsoleAnswer(profile, QByteArray("\x1D\x72\x01", 3), QByteArray("\x00\x0F", 2));
  start(profile);
  CommandConsoleWindow w(*ctx);
  w.show();
  w.findChild<QCheckBox *>("chkSendAndRead")->setChecked(true);
  w.findChild<QPlainTextEdit *>("RE1")->setPlainText("10 04 01");
  w.btnSendClick();
  w.findChild<QPlainTextEdit *>("RE1")->setPlainText("0x1D,0x72,0x01");
  w.btnSendClick();
  EXPECT_EQ(w.findChild<QPlainTextEdit *>("txtReadData")->toPlainText(), QString("16 00 0F "));
  EXPECT_TRUE(messages.shown.isEmpty());
  EXPECT_TRUE(logged("console 1D 72 01 -> 00 0F"));
}
