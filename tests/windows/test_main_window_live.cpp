// The main window's functions against the virtual printer over a real TCP port.
#include "support/fakes.h"
#include "support/live_printer.h"
#include "windows/main/main_window.h"

#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>

namespace {
// Members are destroyed in reverse order, so the window goes before the context it refers to, and
// the virtual printer and the folder with the list outlast both.
struct LiveFixture : ::testing::Test {
  TempAppFolder app;
  std::unique_ptr<LivePrinter> sim;
  std::unique_ptr<TestContext> t;
  std::unique_ptr<MainWindow> w;

  // The printer starts first because `sim->net()` supplies the port string for the list, and the
  // list is written before the window is built on that folder. A failed ASSERT here leaves only
  // this helper, not the calling test.
  void open(const char *printer, const char *profile) {
    sim = std::make_unique<LivePrinter>(profile);
    ASSERT_TRUE(sim->start());
    app.writeFile("files/PrinterList.txt", QString("%1|NET|%2\r\n").arg(printer).arg(sim->net()).toUtf8());
    t = std::make_unique<TestContext>(app.path(), true);
    w = std::make_unique<MainWindow>(*t->ctx, QStringList{"labeltool"}, 1033);
    w->show();
  }
  void click(const char *button) { w->findChild<QPushButton *>(button)->click(); }
  // The printer works on its own thread: wait until its last log line starts with `prefix`.
  QString lastLog(const char *prefix) const {
    // Polls up to 200 times, 10 ms apart, so it gives up after about 2 seconds and returns
    // whatever line is last; callers must check the result themselves. An empty log yields an
    // empty string, and an empty prefix matches at once, which is how `lastLog("")` fetches the
    // current line for a failure message.
    QString last;
    for (int i = 0; i < 200; ++i) {
      last = sim->log().value(sim->log().size() - 1);
      if (last.startsWith(prefix)) break;
      QThread::msleep(10);
    }
    return last;
  }
};
}  // namespace

TEST_F(LiveFixture, TsplPrinterAnswersEveryFunction) {
  open("KV-M730", "tspl");
  click("btnConnectTest");
  EXPECT_EQ(t->messages.texts(), QStringList({"Connected successfully."}));
  struct Step { const char *button; const char *logged; };
  const Step steps[] = {{"btnStartLearn", "ZZZLEARN"},
                        {"btnModelTest", "ZZZDENSITYTST"},
                        {"btnPrintConfigInfo", "SELFTEST"}};
  // Waiting for each command's log line before the next click keeps a late line from being taken
  // for the following step's.
  for (const Step &s : steps) {
    click(s.button);
    const QString last = lastLog(s.logged);
    EXPECT_TRUE(last.startsWith(s.logged)) << s.button << ": " << last.toStdString();
  }
  t->messages.confirmAnswers = {true};
  click("btnFactorySetting");
  EXPECT_TRUE(lastLog("ESC ! R").startsWith("ESC ! R")) << lastLog("").toStdString();
  EXPECT_EQ(t->messages.shown.size(), 2);  // the connection test's box and the confirmation
}

TEST_F(LiveFixture, TwoCommandSetPrinterIsDetectedAsEsc) {
  open("KV-B200", "esc");  // in "HaveTwoProtocol" and "BVM_ParameterSetting"
  click("btnPrintConfigInfo");
  EXPECT_EQ(t->ctx->current.ProtocolKind, CommandSet::Esc);
  // Used only as a wait: the print command is logged last, so once it is there the detection probe
  // must be the line before it.
  lastLog("GS ( A");
  const QStringList log = sim->log();
  ASSERT_GE(log.size(), 2);
  EXPECT_TRUE(log[log.size() - 2].startsWith("ESC ESC BS")) << log.join('\n').toStdString();
  EXPECT_TRUE(log.last().startsWith("GS ( A: configuration print, function 1")) << log.last().toStdString();
  click("btnModelTest");
  EXPECT_TRUE(lastLog("GS ( A: configuration print, function 2").startsWith("GS ( A: configuration print, function 2"));
  t->messages.confirmAnswers = {true};
  click("btnFactorySetting");
  EXPECT_TRUE(lastLog("ESC ESC SP").startsWith("ESC ESC SP")) << lastLog("").toStdString();
  EXPECT_TRUE(t->messages.texts().size() == 1);  // only the confirmation
}

TEST_F(LiveFixture, ARefusedPortIsReportedWithItsCode) {
  open("KV-M730", "tspl");
  // Stopped only after the list was written, so the entry still names a port on which nothing
  // listens any more.
  sim->stop();
  click("btnConnectTest");
  ASSERT_EQ(t->messages.shown.size(), 1);
  EXPECT_EQ(t->messages.shown[0].kind, ShownMessage::Error);
  EXPECT_TRUE(t->messages.texts()[0].startsWith("Could not open the port:-")) << t->messages.texts()[0].toStdString();
}
