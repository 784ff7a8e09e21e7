#include "link/session.h"
#include "link/printer_link.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace {
class SessionTest : public ::testing::Test {
 protected:
  SessionTest() : session(devices, clock) {
    current.SdkModel = "M73";
    current.PortString = "NET,10.0.0.9";
  }
  FakeDeviceFactory devices;
  RecordingClock clock;
  CurrentPrinter current;
  Session session;
};
}  // namespace

TEST_F(SessionTest, PortOpenRetriesOnceOnAlreadyOpenWithOneCloseBetween) {
  ASSERT_EQ(session.PrinterCreate("M73"), 0);
  devices.openResults = {5, 0};
  EXPECT_EQ(session.PortOpen("USB"), 0);
  EXPECT_EQ(devices.trace(), QString("create,open,close,open"));

  // A second 5 is handed back as it is, still after exactly one retry.
  devices.openResults = {5, 5};
  EXPECT_EQ(session.PortOpen("USB"), 5);
  EXPECT_EQ(devices.count("open"), 4);
  EXPECT_EQ(devices.count("close"), 2);
}

TEST_F(SessionTest, WithoutAnObjectOpenGivesMinusSixAndNeverReachesTheLayer) {
  EXPECT_EQ(session.PortOpen("USB"), Session::kNoObject);
  EXPECT_EQ(session.EscPortOpen("USB"), Session::kNoObject);
  EXPECT_EQ(session.CpclPortOpen("USB"), Session::kNoObject);
  EXPECT_TRUE(devices.events.empty());

  // A failed creation leaves no object either.
  devices.createResult = -3;
  EXPECT_EQ(session.PrinterCreate("M73"), -3);
  EXPECT_EQ(session.PortOpen("USB"), Session::kNoObject);
  EXPECT_EQ(devices.trace(), QString("create"));
}

TEST_F(SessionTest, PortReadRepeatedCollectsPiecesInOrderAndPausesAfterEveryShortTry) {
  session.PrinterCreate("M73");
  struct Case {
    QList<QByteArray> replies;
    int expected;
    QList<int> waits;
  };
  const QByteArray first(100, 'a'), second(156, 'b');
  const Case cases[] = {
      {{first, second}, 256, {100}},         // complete after the second try: one pause
      {{first, QByteArray()}, 100, {100, 100}},  // still short after the last try: a pause after it too
      {{first + second}, 256, {}},
  };
  for (const Case &c : cases) {
    clock.waits.clear();
    devices.replies.clear();
    for (const QByteArray &r : c.replies) devices.reply(r);
    uint8_t buffer[256 + 8];
    std::memset(buffer, 0xEE, sizeof buffer);
    int received = -1;
    EXPECT_EQ(session.PortReadRepeated(buffer, 256, &received, 100, 2), 0);
    EXPECT_EQ(received, c.expected);
    EXPECT_EQ(clock.waits, c.waits);
    const QByteArray got(reinterpret_cast<const char *>(buffer), received);
    EXPECT_EQ(got, (first + second).left(c.expected));
    EXPECT_EQ(static_cast<uint8_t>(buffer[256]), 0xEE);  // nothing past the wanted count
  }
}

TEST_F(SessionTest, PortReadRepeatedReturnsTheLastReadResult) {
  session.PrinterCreate("M73");
  devices.reply(QByteArray(10, 'x'), -9);
  devices.reply(QByteArray(), 0);
  uint8_t buffer[16];
  int received = 0;
  EXPECT_EQ(session.PortReadRepeated(buffer, 16, &received, 150, 2), 0);
  EXPECT_EQ(received, 10);
}

TEST_F(SessionTest, PortHoldOpensOnceAndTriesAgainAfterAFailure) {
  session.PrinterCreate("M73");

  devices.openResults = {-4};
  EXPECT_EQ(session.PortHold(current.PortString), -4);
  EXPECT_FALSE(session.isHeld());

  EXPECT_EQ(session.PortHold(current.PortString), 0);
  EXPECT_EQ(session.PortHold(current.PortString), 0);
  EXPECT_EQ(devices.count("open"), 2);  // the failed one and one successful open
  EXPECT_EQ(devices.events.back().arg, current.PortString);

  session.PortRelease();
  session.PortRelease();
  EXPECT_EQ(devices.count("close"), 1);
  EXPECT_FALSE(session.isHeld());
}

TEST_F(SessionTest, KindOperationsFollowProtocolKind) {
  struct Case {
    int kind;
    SdkKind device;
  };
  const Case cases[] = {{1, SdkKind::Tspl}, {3, SdkKind::Cpcl}, {4, SdkKind::Esc}, {0, SdkKind::Esc}, {2, SdkKind::Esc}};
  for (const Case &c : cases) {
    FakeDeviceFactory fresh;
    Session s(fresh, clock);
    const CommandSet set = CommandSetFromNumber(c.kind);
    ASSERT_EQ(s.KindPrinterCreate(set, "M73"), 0);
    ASSERT_EQ(s.KindPortOpen(set, "USB"), 0);
    ASSERT_EQ(s.KindPortWrite(set, QByteArray("Test\n")), 0);
    s.KindPortClose(set);
    EXPECT_EQ(fresh.trace(c.device), QString("create,open,write,close")) << "kind " << c.kind;
    EXPECT_EQ(fresh.written(c.device), QByteArray("Test\n"));
    EXPECT_EQ(fresh.events.size(), 4u) << "kind " << c.kind;  // no other library touched
  }
}

TEST_F(SessionTest, AfterPrinterDestroyTheNextOpenUsesAFreshObjectForTheSameModel) {
  // Every selection of a printer makes its object, so the model of the object made last is the
  // selected printer's.
  session.PrinterCreate("M80");
  ASSERT_EQ(session.PortOpen("USB"), 0);
  session.PrinterDestroy();
  EXPECT_EQ(devices.trace(), QString("create,open,close"));
  EXPECT_FALSE(devices.isOpen());

  EXPECT_EQ(session.PortOpen(current.PortString), 0);
  EXPECT_EQ(devices.trace(), QString("create,open,close,create,open"));
  EXPECT_EQ(devices.events[3].arg, "M80");

  // Only once: the object made on demand is kept.
  session.PortClose();
  session.PortOpen(current.PortString);
  EXPECT_EQ(devices.count("create"), 2);
}

TEST_F(SessionTest, PortOpenWithReportCountsAnOpenPortAndHandsBackFailures) {
  EXPECT_EQ(session.PortOpenWithReport(current.PortString), Session::kNoObject);  // no object
  session.PrinterCreate("M73");
  devices.openResults = {5, 5};
  EXPECT_EQ(session.PortOpenWithReport(current.PortString), 0);  // still open after the retry: it is open
  EXPECT_EQ(session.PortHold(current.PortString), 0);
  session.PortRelease();
  devices.openResults = {5, 5};
  EXPECT_EQ(session.PortHold(current.PortString), 5);  // a hold wants a port of its own
}

TEST_F(SessionTest, ANewObjectEndsTheHoldOfTheOldOne) {
  session.PrinterCreate("M73");
  ASSERT_EQ(session.PortHold(current.PortString), 0);
  // Replacing the object closes its port: a later hold must open the new object's port, not
  // report success on a port that is no longer open.
  ASSERT_EQ(session.PrinterCreate("M73"), 0);
  EXPECT_FALSE(session.isHeld());
  EXPECT_EQ(session.PortHold(current.PortString), 0);
  EXPECT_EQ(devices.count("open"), 2);
  EXPECT_TRUE(devices.isOpen());
}

TEST_F(SessionTest, AnObjectThatOpensClosesWhatTheOthersLeftOpen) {
  // A serial or USB device opens only once at a time: the TSPL port the opening steps left open
  // must not keep the console's ESC object (or a CPCL text) from its port.
  session.PrinterCreate("M73");
  session.EscPrinterCreate("M73");
  ASSERT_EQ(session.PortHold(current.PortString), 0);
  ASSERT_EQ(session.EscPortOpen("USB"), 0);
  EXPECT_FALSE(devices.isOpen(SdkKind::Tspl));
  EXPECT_TRUE(devices.isOpen(SdkKind::Esc));
  EXPECT_FALSE(session.isHeld());
  EXPECT_EQ(session.PortOpen("USB"), 0);
  EXPECT_FALSE(devices.isOpen(SdkKind::Esc));
  EXPECT_TRUE(devices.isOpen(SdkKind::Tspl));
}

TEST_F(SessionTest, ASecondLinkOnTheSessionLeavesTheFirstOnesCancelWorking) {
  // A job that makes a link of its own (a transfer does) and drops it must still be cancellable.
  const ModelLists lists;
  CancelToken cancel;
  session.PrinterCreate("M73");
  PrinterLink job(session, clock, lists, current, cancel);
  { PrinterLink inner(session, clock, lists, current); }
  cancel.cancel();
  uint8_t buffer[16];
  int received = 0;
  job.PortReadRepeated(buffer, 16, &received, 150, 5);
  EXPECT_EQ(devices.count("read"), 0);  // a cancelled job asks no more
  EXPECT_TRUE(clock.waits.isEmpty());
}
