// The file manager's operations over the fake device: the stored-file transfer as one
// exchange (start, packets, the final wait, who releases the port) and the storage figures.
#include "ops/file_manager_ops.h"

#include "protocol/protocol_fixture.h"
#include "storage/fake_packet_link.h"

namespace {
const QByteArray kDownloadLine("\x1B\x1C& V1 do \"download\" \"bitmaps\" \"logo.bmp\"\r\n");

// A printer that says "OK" to the download line and acknowledges every packet.
struct StoredFileTransfer : ProtocolTest {
  void SetUp() override {
    ProtocolTest::SetUp();
    printer.PrinterName = "KV-U410";
    session.setPrinter(printer);
    tc.devices.onWrite = [this](FakeDeviceFactory &f, const QByteArray &bytes) {
      if (bytes == kDownloadLine && answerOk) f.reply("OK");
      if (bytes.size() == 1036) f.reply(storagetest::AckFor(bytes));
    };
  }
  bool answerOk = true;
};
}  // namespace

TEST_F(StoredFileTransfer, SendsEveryPacketWaitsAndLeavesThePortHeldForTheRefresh) {
  PrinterLink l = link();
  ASSERT_TRUE(ops::HoldPort(l).ok());
  QList<qint64> progress;
  const Status r = ops::StartAndSendStoredFile(l, "bitmaps", "logo.bmp", storagetest::FileOf(1500),
                                               [&](qint64 n) { progress << n; });
  ASSERT_TRUE(r.ok()) << tc.ctx->FailureText(r.failure()).toStdString();
  EXPECT_EQ(progress, (QList<qint64>{0, 1, 2}));  // 0 once the printer said "OK"
  EXPECT_EQ(waits(), QStringList({"100", "20", "20", "1000"}));
  const auto writes = tc.devices.writes();
  ASSERT_EQ(writes.size(), 3);
  EXPECT_EQ(writes[0], kDownloadLine);
  EXPECT_TRUE(session.isHeld());
  EXPECT_TRUE(tc.devices.isOpen());
}

TEST_F(StoredFileTransfer, NoOkSendsNoPacketAndReleasesThePort) {
  answerOk = false;
  PrinterLink l = link();
  ASSERT_TRUE(ops::HoldPort(l).ok());
  const Status r = ops::StartAndSendStoredFile(l, "bitmaps", "logo.bmp", storagetest::FileOf(1500));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().key, QString("FormGDL_ErrIO"));
  EXPECT_EQ(r.failure().cause, Failure::Cause::NoAnswer);
  EXPECT_EQ(tc.devices.writes(), QList<QByteArray>({kDownloadLine}));
  EXPECT_EQ(readSizes("read"), QStringList({"2", "2"}));  // two tries for the 2-byte answer
  EXPECT_FALSE(session.isHeld());
  EXPECT_FALSE(tc.devices.isOpen());
}

TEST_F(StoredFileTransfer, ACancelEndsTheSessionWithoutAFailure) {
  CancelToken cancel;
  tc.devices.onWrite = [&](FakeDeviceFactory &f, const QByteArray &bytes) {
    if (bytes == kDownloadLine) f.reply("OK");
    if (bytes.size() == 1036) {
      f.reply(storagetest::AckFor(bytes));
      cancel.cancel();  // the user presses Cancel while the first packet is on its way
    }
  };
  PrinterLink l(session, tc.clock, ctx.modelLists, printer, cancel);
  ASSERT_TRUE(ops::HoldPort(l).ok());
  const Status r = ops::StartAndSendStoredFile(l, "bitmaps", "logo.bmp", storagetest::FileOf(3000));
  EXPECT_TRUE(r.cancelled());
  EXPECT_EQ(tc.devices.writes().size(), 2);  // the line and one packet
  EXPECT_FALSE(session.isHeld());
  EXPECT_EQ(tc.devices.events.back().what, QString("close"));  // the printer object ended
}

TEST_F(StoredFileTransfer, StorageFiguresHoldThePortAndSayWhatIsWrong) {
  tc.devices.reply(QByteArray("4096\0", 5));
  tc.devices.reply(QByteArray("1048576\0", 8));
  PrinterLink l = link();
  const auto figures = ops::ReadStorageFigures(l);
  ASSERT_TRUE(figures.ok());
  EXPECT_EQ(figures->usedReply, QString("4096"));
  EXPECT_EQ(figures->remaining, 1048576);
  EXPECT_TRUE(session.isHeld());

  tc.devices.reply(QByteArray("1\0", 2));
  tc.devices.reply(QByteArray("lots\0", 5));
  const auto notNumber = ops::ReadStorageFigures(l);
  ASSERT_FALSE(notNumber.ok());
  EXPECT_EQ(notNumber.failure().key, QString("_Err_NotNumber"));
  EXPECT_EQ(notNumber.failure().detail, QString("lots"));

  session.PortRelease();
  tc.devices.openResults = {-4};
  const auto closed = ops::ReadStorageFigures(l);
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(tc.ctx->FailureText(closed.failure()), QString("Could not open the port"));  // without the code
  EXPECT_FALSE(session.isHeld());
}
