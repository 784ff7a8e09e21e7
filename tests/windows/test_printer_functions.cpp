/*
 * Checks which bytes, port operations and messages result from the main window's function buttons,
 * with fake devices that record each call. One test feeds the choice of action directly with flags
 * and a command set; the others click real buttons and compare the recorded trace, so they also
 * cover opening, detecting, asking and closing. Replies and failure codes must be queued before
 * the click that uses them. The recorded events add up over several clicks until a test clears
 * them.
 */
#include "ops/printer_functions.h"
#include "support/fakes.h"
#include "windows/main/main_window.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {
// The length is given explicitly and counts bytes, not characters of the source: two escapes, then
// `&`, a space, `V1` and a space make 7. `gdsDo` adds the quoted action name and the line end.
const QByteArray kGdsPrefix("\x1B\x1C& V1 ", 7);
QByteArray gdsDo(const char *name) { return kGdsPrefix + "do \"" + name + "\"\r\n"; }

struct FunctionFixture : ::testing::Test {
  TempAppFolder app;
  std::unique_ptr<TestContext> t;
  std::unique_ptr<MainWindow> w;

  // One printer in the list; `lists` puts it into model lists first.
  void open(const QString &name, const QStringList &lists = {}) {
    // The model lists and the printer list must be on disk before the context and window are built
    // from that folder.
    for (const QString &l : lists) app.setModelList(l, name + ",");
    app.writeFile("files/PrinterList.txt", (name + "|NET|NET,127.0.0.1\r\n").toUtf8());
    t = std::make_unique<TestContext>(app.path());
    w = std::make_unique<MainWindow>(*t->ctx, QStringList{"labeltool"}, 1033);
    w->show();
    // Drops whatever building and showing the window recorded, so traces begin with the first
    // click.
    t->devices.events.clear();
  }
  void click(const char *button) { w->findChild<QPushButton *>(button)->click(); }
};
}  // namespace

// The rows pin the precedence. The GDS flag wins over everything, as in the first row, where bvm
// and kind 0 are set too. Next the command set counts, and bvm and the other-command flag only
// decide within it: a model test of kind 0 with `other` gives the GS ( A command with bvm but 1B
// 1B 04 without, and kind 3 without `other` gives 12 56.
TEST(ChooseFunctionAction, FollowsTheConditionsInOrder) {
  using F = PrinterFunction;
  // Commands holding zero bytes are passed with their length; as a plain C string, 1D 28 41 02 00
  // 00 01 would end after its fourth byte.
  const auto write = [](const QByteArray &b) { return FunctionAction{FunctionAction::WriteAndClose, {}, b}; };
  const auto gds = [](const char *n) { return FunctionAction{FunctionAction::GdsAction, n, {}}; };
  const FunctionAction selfTest{FunctionAction::SelfTest, {}, {}};
  struct Case { F f; bool gds, bvm; int kind; bool other; FunctionAction expected; };
  const Case cases[] = {
      {F::ConfigPrint, true, true, 0, false, gds("configguration_page")},
      {F::ConfigPrint, false, true, 0, false, write(QByteArray("\x1D\x28\x41\x02\x00\x00\x01", 7))},
      {F::ConfigPrint, false, false, 0, false, write(QByteArray("\x1D\x28\x41\x02\x00\x00\x02", 7))},
      {F::ConfigPrint, false, true, 1, false, selfTest},
      {F::ConfigPrint, false, false, 4, false, selfTest},
      {F::StartLearn, true, false, 1, false, gds("calibrate_sensor")},
      {F::StartLearn, false, true, 0, false, write("ZZZLEARN\r\n")},
      {F::ModelTest, true, true, 0, true, gds("tph_test_page")},
      {F::ModelTest, false, true, 0, true, write(QByteArray("\x1D\x28\x41\x02\x00\x00\x02", 7))},
      {F::ModelTest, false, true, 1, true, write("ZZZDENSITYTST\r\n")},
      {F::ModelTest, false, false, 0, true, write(QByteArray("\x1B\x1B\x04", 3))},
      {F::ModelTest, false, false, 3, false, write(QByteArray("\x12\x56", 2))},
      {F::FactoryReset, true, true, 0, false, gds("factory_default")},
      {F::FactoryReset, false, true, 0, false, write(QByteArray("\x1B\x1B\x20", 3))},
      {F::FactoryReset, false, true, 1, false, write(QByteArray("\x1B\x21\x52", 3))},
      {F::FactoryReset, false, false, 0, false, write(QByteArray("\x1B\x21\x52", 3))},
  };
  for (const Case &c : cases) {
    const FunctionAction a = ChooseFunctionAction(c.f, c.gds, c.bvm, CommandSetFromNumber(c.kind), c.other);
    EXPECT_EQ(a, c.expected) << "function " << int(c.f) << " gds " << c.gds << " bvm " << c.bvm << " kind " << c.kind
                             << " other " << c.other;
  }
}

TEST_F(FunctionFixture, ButtonsWriteTheirCommandAndCloseThePort) {
  open("KV-C760");  // kind 1, in "ModelPrintOtherCMD" (shipped lists)
  click("btnStartLearn");
  click("btnModelTest");
  EXPECT_EQ(t->devices.writes(), QList<QByteArray>({"ZZZLEARN\r\n", "ZZZDENSITYTST\r\n"}));
  // Each click opens and closes the port for itself, so the second command does not rely on a
  // connection left by the first.
  EXPECT_EQ(t->devices.trace(), QString("open,write,close,open,write,close"));
  EXPECT_FALSE(t->devices.isOpen());

  t->devices.events.clear();
  click("btnPrintConfigInfo");  // kind 1: the self-test printout, the port stays open
  EXPECT_EQ(t->devices.trace(), QString("open,selftest"));
  EXPECT_TRUE(t->devices.isOpen());
  t->devices.selfTestResult = -4;
  click("btnPrintConfigInfo");  // still open: 5, closed and opened again
  EXPECT_EQ(t->messages.texts().last(), QString("Could not open the port:-4"));
}

TEST_F(FunctionFixture, DetectedEscPrinterGetsEscCommandsAndNoInformationWindow) {
  open("KV-B200");  // in "HaveTwoProtocol" and "BVM_ParameterSetting"
  // Built with a count because the answer is a single zero byte, which a string literal would turn
  // into an empty array. It is queued before the click, since the probe reads it during the click.
  t->devices.reply(QByteArray(1, '\0'), 0);  // the probe's answer: kind 0
  click("btnPrintConfigInfo");
  EXPECT_EQ(t->ctx->current.ProtocolKind, CommandSet::Esc);
  EXPECT_EQ(t->devices.writes(), QList<QByteArray>({QByteArray("\x1B\x1B\x08", 3),
                                                     QByteArray("\x1D\x28\x41\x02\x00\x00\x01", 7)}));
  // The first write is the probe, followed by the 100 ms wait and the read; the second is the
  // configuration print. Its last byte is 01 because the model is in the bvm list and was found to
  // be kind 0.
  EXPECT_EQ(t->devices.trace(), QString("open,write,read,write,close"));
  EXPECT_EQ(t->clock.waits(), QList<int>({100}));

  t->devices.reply(QByteArray(1, '\0'), 0);
  click("btnPrinterInformation");
  EXPECT_EQ(t->messages.texts().last(), QString("The printer's command set does not offer this function"));
}

TEST_F(FunctionFixture, FactoryResetAsksFirstAndCancelOnlyCloses) {
  open("KV-M730");
  t->messages.confirmAnswers = {false};
  click("btnFactorySetting");
  // The port is opened before the question is asked, so Cancel still has a port to close, but
  // nothing may be written.
  EXPECT_EQ(t->devices.trace(), QString("open,close"));
  EXPECT_EQ(t->messages.shown.last().text, QString("Restore the factory settings?"));
  t->messages.confirmAnswers = {true};
  click("btnFactorySetting");
  // The events were not cleared between the two clicks, so a single command here also proves that
  // the cancelled one wrote nothing.
  EXPECT_EQ(t->devices.writes(), QList<QByteArray>({QByteArray("\x1B\x21\x52", 3)}));
}

TEST_F(FunctionFixture, VariableProtocolPrintersRunNamedActions) {
  open("KV-A410");  // in "GDS"
  click("btnModelTest");
  EXPECT_EQ(t->devices.writes(), QList<QByteArray>({gdsDo("tph_test_page")}));
  // GdsDo releases the printer object; the next action finds a new one for the same model.
  t->devices.events.clear();
  click("btnStartLearn");
  // The object is created anew before anything else happens, under the name KVA41 rather than the
  // model name in the list.
  EXPECT_EQ(t->devices.events.front().what, QString("create"));
  EXPECT_EQ(t->devices.events.front().arg, QString("KVA41"));
  EXPECT_EQ(t->devices.writes(), QList<QByteArray>({gdsDo("calibrate_sensor")}));

  t->devices.events.clear();
  click("btnLabelSensorPrintImage");  // hidden, but its action works
  EXPECT_EQ(t->devices.writes(), QList<QByteArray>({gdsDo("graph_sensor")}));
  EXPECT_FALSE(t->devices.isOpen());
}

TEST_F(FunctionFixture, EachPrinterKeepsItsOwnCommandSet) {
  app.writeFile("files/PrinterList.txt", "KV-B200|USB|USB\r\nKV-M730|USB|USB\r\n");
  t = std::make_unique<TestContext>(app.path());
  w = std::make_unique<MainWindow>(*t->ctx, QStringList{"labeltool"}, 1033);
  w->show();
  // Only KV-B200 is probed, so one answer is enough; the later click on KV-M730 must not need
  // another.
  t->devices.reply(QByteArray(1, '\0'), 0);
  click("btnModelTest");
  ASSERT_EQ(t->ctx->current.ProtocolKind, CommandSet::Esc);
  // Select KV-M730 (not in "HaveTwoProtocol"): no detection, and B200's ESC is not its command set.
  auto *list = w->findChild<QTreeWidget *>("lvPrinterList");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
  ASSERT_EQ(t->ctx->current.PrinterName, QString("KV-M730"));
  t->devices.events.clear();
  click("btnModelTest");
  EXPECT_EQ(t->ctx->current.ProtocolKind, CommandSet::Tspl);
  EXPECT_EQ(t->devices.writes(), QList<QByteArray>({"ZZZDENSITYTST\r\n"}));
  // Back on KV-B200, what was found for it is still its own.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
  EXPECT_EQ(t->ctx->current.ProtocolKind, CommandSet::Esc);
}

TEST_F(FunctionFixture, FailuresAreShownWithTheirCodes) {
  open("KV-M730");
  // Holds for one open only: the next click gets past opening and reaches the write, where its own
  // failure waits.
  t->devices.openResults = {-101};
  click("btnStartLearn");
  EXPECT_EQ(t->messages.texts().last(), QString("Could not open the port:-101"));
  EXPECT_TRUE(t->devices.writes().isEmpty());
  t->devices.writeResults = {-105};
  click("btnStartLearn");
  EXPECT_EQ(t->messages.texts().last(), QString("Could not write to the printer:-105"));
  // A failed write must still close the port, or it would stay taken for the next function.
  EXPECT_FALSE(t->devices.isOpen());
}

TEST_F(FunctionFixture, FirmwareButtonSendsUpdateModeThenStartsTheProgram) {
  open("KV-M730");
  click("btnDFU");
  EXPECT_EQ(t->devices.writes(), QList<QByteArray>({"ZZZDFUMODE\r\n"}));
  EXPECT_EQ(t->programs.started, QStringList({app.path() + "FWUpdate/Dfu Update Tool.exe"}));

  // A model in this list gets no update command, so the program is started without any write. The
  // new context begins with empty records, and the fake counts the attempt even though it is told
  // to fail, hence 1.
  open("KV-Z900");  // in "DFUWithoutCMD"
  t->programs.succeed = false;
  click("btnDFU");
  EXPECT_TRUE(t->devices.writes().isEmpty());
  EXPECT_EQ(t->programs.started.size(), 1);
  EXPECT_EQ(t->messages.shown.last().kind, ShownMessage::Error);
  EXPECT_TRUE(t->messages.texts().last().startsWith("Could not start the program"));
}
