// Storing a file through the operation the windows and labelctl share, against the fake device:
// the exact writes, waits and reads, and how every way it can end leaves the port.
#include "ops/transfer.h"

#include "link/printer_link.h"
#include "printer/protocol_fixture.h"
#include "printer/variable_lines.h"
#include "printer/packet_transfer.h"

#include "fake_packet_link.h"

#include <QTemporaryDir>
#include <functional>

using namespace storagetest;

namespace {

QByteArray line(const QByteArray &text) { return QByteArray("\x1B\x1C& V1 ", 7) + text + "\r\n"; }

// A tiny printer on the fake device: "OK" to a download, each packet acknowledged (or answered
// as `ackFor` says), the capacity variables from `variables`.
class StoredFileTransfer : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    printer.PrinterName = "KV-ZQA";
    tc.devices.onWrite = [this](FakeDeviceFactory &d, const QByteArray &bytes) {
      if (bytes.size() == storage::kPacketSize) {
        const int index = static_cast<int>(packetsWritten().size()) - 1;
        if (beforeAck) beforeAck(index);
        const Reply r = ackFor ? ackFor(index, bytes) : Reply{0, AckFor(bytes)};
        if (!r.bytes.isEmpty() || r.result != 0) d.reply(r.bytes, r.result);
        return;
      }
      if (bytes.startsWith(line("do \"download\"").left(17))) {
        if (onStart) onStart();
        if (startReply) d.reply(*startReply);
      }
      for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        if (bytes == line("getval \"" + it.key() + "\"")) d.reply(it.value() + '\0');
    };
  }

  QList<QByteArray> packetsWritten() const {
    QList<QByteArray> p;
    for (const QByteArray &w : tc.devices.writes())
      if (w.size() == storage::kPacketSize) p << w;
    return p;
  }

  Result<ops::StoredFileSent> download(const QByteArray &file, qint64 remaining, ops::TransferHooks hooks = {},
                                       storage::Pacing pacing = storage::Pacing::Fixed) {
    PrinterLink l(session, tc.clock, ctx.modelLists, printer, cancel);
    return ops::DownloadStoredFile(l, {"fonts", "V07simhei.ttf", file, remaining, pacing}, hooks);
  }
  // Everything written but the packets.
  QList<QByteArray> lines() const {
    QList<QByteArray> l;
    for (const QByteArray &w : tc.devices.writes())
      if (w.size() != storage::kPacketSize) l << w;
    return l;
  }

  std::optional<QByteArray> startReply = QByteArray("OK");
  std::function<Reply(int index, const QByteArray &packet)> ackFor;
  std::function<void(int index)> beforeAck;
  std::function<void()> onStart;  // the start command has been written
  QMap<QByteArray, QByteArray> variables{
      {"use_capacity", "3000"}, {"remain_capacity", "4191304"}, {"fonts", "V01arial.ttf"}};
  CancelToken cancel;
};

}  // namespace

TEST_F(StoredFileTransfer, PacketsOfTheFileWithTheFixedWaitsAndThePortHeldThroughout) {
  struct Case {
    int size;
    QList<int> bytesPerPacket;
  };
  for (const Case &c : {Case{1024, {1024, 0}}, Case{1500, {1024, 476}}, Case{100, {100}}}) {
    SCOPED_TRACE(c.size);
    tc.devices.events.clear();
    tc.clock.waits.clear();
    const QByteArray file = FileOf(c.size);
    ops::TransferCounter counter;
    QList<qint64> seen;
    bool refreshedWhileHeld = false;
    ops::TransferHooks hooks{&counter, [&] { seen << counter.sent; },
                             [&](PrinterLink &l) { refreshedWhileHeld = l.session().isHeld(); }};

    ASSERT_TRUE(download(file, c.size, hooks).ok());

    const QList<QByteArray> writes = tc.devices.writes();
    ASSERT_EQ(writes.size(), c.bytesPerPacket.size() + 1);
    EXPECT_EQ(writes[0], line("do \"download\" \"fonts\" \"V07simhei.ttf\""));
    for (int i = 0; i < c.bytesPerPacket.size(); ++i) {
      const QByteArray &p = writes[i + 1];
      EXPECT_EQ(p, storage::BuildDataPacket(file, i));
      EXPECT_EQ(Le16At(p, 8), c.bytesPerPacket[i]);
      EXPECT_EQ(Le16At(p, 1034), SumOf(p, 10 + c.bytesPerPacket[i]));  // a packet of 0 bytes: its header
    }
    QList<int> waits{100};
    for (int i = 0; i < c.bytesPerPacket.size(); ++i) waits << 20;
    EXPECT_EQ(tc.clock.waits, waits << 1000);
    EXPECT_EQ(counter.packets, c.bytesPerPacket.size());
    EXPECT_EQ(seen.last(), c.bytesPerPacket.size());
    EXPECT_TRUE(refreshedWhileHeld);
    EXPECT_FALSE(session.isHeld());
    EXPECT_FALSE(tc.devices.isOpen());
  }
}

TEST_F(StoredFileTransfer, AcknowledgementsTheSenderRefusesOrAccepts) {
  const QByteArray file = FileOf(3000);  // three packets
  auto damaged = [](const QByteArray &packet, int status, int sumDelta) {
    QByteArray a = AckFor(packet, status);
    a[10] = static_cast<char>(a[10] + sumDelta);
    return a;
  };
  struct Case {
    const char *name;
    std::function<Reply(const QByteArray &)> ack1;  // answer to packet 1
    const char *key;                                 // nullptr: the transfer goes on
    int packets;                                     // packets written
  };
  const Case cases[] = {
      {"another index", [](const QByteArray &) { return Reply{0, AckFor(storage::BuildDataPacket(FileOf(3000), 2))}; },
       "FormGDL_ErrIO", 2},
      {"refused", [](const QByteArray &p) { return Reply{0, AckFor(p, 2)}; }, "FormGDL_ErrIO", 2},
      {"damaged sum", [&](const QByteArray &p) { return Reply{0, damaged(p, 0, 1)}; }, "_Err_CheckSum", 2},
      {"short", [](const QByteArray &p) { return Reply{0, AckFor(p).left(6)}; }, "FormGDL_ErrIO", 2},
      {"none", [](const QByteArray &) { return Reply{}; }, "FormGDL_ErrIO", 2},
      // A read that reports a failure but brings 12 matching bytes: status and sum are not looked at.
      {"read result -7, refused and damaged", [&](const QByteArray &p) { return Reply{-7, damaged(p, 5, 3)}; }, nullptr, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tc.devices.events.clear();
    ackFor = [&](int index, const QByteArray &p) { return index == 1 ? c.ack1(p) : Reply{0, AckFor(p)}; };
    const auto r = download(file, 5000);
    EXPECT_EQ(packetsWritten().size(), c.packets);
    if (!c.key) {
      EXPECT_TRUE(r.ok());
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.failure().key, c.key);
      EXPECT_EQ(r.failure().shape, Failure::Shape::TextOnly);  // the box reads as its text alone
      EXPECT_EQ(r.failure().detail, "packet 1");
    }
    EXPECT_FALSE(session.isHeld());
    EXPECT_FALSE(tc.devices.isOpen());
  }
}

TEST_F(StoredFileTransfer, NoOkToTheStartSendsNoPacket) {
  for (const std::optional<QByteArray> &reply : {std::optional<QByteArray>(), std::optional<QByteArray>("NO")}) {
    tc.devices.events.clear();
    tc.clock.waits.clear();
    startReply = reply;
    const auto r = download(FileOf(100), 5000);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure().key, "FormGDL_ErrIO");
    EXPECT_EQ(tc.devices.writes().size(), 1);
    // 100 ms before the reply; 2 tries, each that left bytes missing followed by 100 ms.
    EXPECT_EQ(readSizes(), reply ? QStringList({"2"}) : QStringList({"2", "2"}));
    EXPECT_EQ(tc.clock.waits, reply ? QList<int>({100}) : QList<int>({100, 100, 100}));
    EXPECT_FALSE(session.isHeld());
  }
}

TEST_F(StoredFileTransfer, ACancelEndsTheFileDeletesWhatWasStoredAndEndsTheSession) {
  beforeAck = [this](int index) {
    if (index == 1) cancel.cancel();
  };
  const auto r = download(FileOf(5000), 10000);
  ASSERT_TRUE(r.cancelled());
  EXPECT_EQ(r.failure().key, ops::kCancelNothingStored);
  EXPECT_EQ(r.failure().detail, "V07simhei.ttf");
  // Packet 1's answer was waited for; then the packet of 0 bytes with the next index ends the
  // file, and what the printer stored of it is deleted by its name and looked for in the list.
  const QList<QByteArray> packets = packetsWritten();
  ASSERT_EQ(packets.size(), 3);
  EXPECT_EQ(packets[2], storage::BuildDataPacket({}, 2));
  EXPECT_EQ(Le16At(packets[2], 8), 0);
  EXPECT_EQ(lines(), (QList<QByteArray>{line("do \"download\" \"fonts\" \"V07simhei.ttf\""),
                                        line("do \"delete\" \"fonts\" \"V07simhei.ttf\""), line("getval \"fonts\"")}));
  // Packet 0's 20 ms (packet 1's is cut by the cancel, its answer still read in full), the closing
  // packet's 20 ms, and the second the printer takes to store what it has before the delete.
  EXPECT_EQ(tc.clock.waits.mid(0, 4), (QList<int>{100, 20, 20, 1000}));
  EXPECT_FALSE(session.isHeld());
  // The printer object is gone; the next operation makes it again for the printer's model.
  EXPECT_TRUE(tc.devices.trace().endsWith("close"));
  tc.devices.events.clear();
  EXPECT_EQ(session.PortOpen(printer.PortString), 0);
  EXPECT_EQ(tc.devices.trace(), "create,open");
  session.PortClose();
}

// What a cancel says when the printer does not let itself be cleaned up.
TEST_F(StoredFileTransfer, ACancelNamesWhatCouldNotBeCleanedUp) {
  struct Case {
    const char *name;
    int cancelAt;                                       // packet before whose answer the cancel comes
    std::function<Reply(int, const QByteArray &)> ack;  // the printer's answers
    QByteArray fontsReply;                              // empty: no answer
    const char *key;
    int packets;   // packets written, the closing one included
    bool deleted;  // the delete line was sent
  };
  const auto good = [](int, const QByteArray &p) { return Reply{0, AckFor(p)}; };
  const Case cases[] = {
      {"the closing packet refused", 1, [](int i, const QByteArray &p) { return Reply{0, AckFor(p, i == 2 ? 5 : 0)}; },
       "V01arial.ttf", "_Cancel_FileNotEnded", 3, false},
      {"the closing packet unanswered", 1, [](int i, const QByteArray &p) { return i == 2 ? Reply{} : Reply{0, AckFor(p)}; },
       "V01arial.ttf", "_Cancel_FileNotEnded", 3, false},
      // The packet out when the cancel came was never answered: what the printer makes of
      // further bytes is unknown, so none are sent.
      {"the last packet unanswered", 1, [](int i, const QByteArray &p) { return i == 1 ? Reply{} : Reply{0, AckFor(p)}; },
       "V01arial.ttf", "_Cancel_FileNotEnded", 2, false},
      {"still listed", 1, good, "V01arial.ttf,V07simhei.ttf", "_Cancel_PartialKept", 3, true},
      {"the list unanswered", 1, good, "", "_Cancel_PartialKept", 3, true},
      // A cancel before the first packet: the file is ended by packet 0 with no bytes.
      {"before the first packet", -1, good, "V01arial.ttf", "_Cancel_NothingStored", 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tc.devices.events.clear();
    cancel = CancelToken();
    if (c.fontsReply.isEmpty()) variables.remove("fonts");
    else variables["fonts"] = c.fontsReply;
    ackFor = c.ack;
    beforeAck = [&](int index) {
      if (index == c.cancelAt) cancel.cancel();
    };
    onStart = [&] {
      if (c.cancelAt < 0) cancel.cancel();
    };
    const auto r = download(FileOf(5000), 10000);
    ASSERT_TRUE(r.cancelled());
    EXPECT_EQ(r.failure().key, c.key);
    EXPECT_EQ(ops::CancelMessage(r.failure(), ctx.LangText(r.failure().key)).contains("V07simhei.ttf"),
              QString(c.key) != "_Cancel_NothingStored");
    EXPECT_EQ(packetsWritten().size(), c.packets);
    if (c.cancelAt < 0) {
      EXPECT_EQ(packetsWritten()[0], storage::BuildDataPacket({}, 0));
    }
    EXPECT_EQ(lines().contains(line("do \"delete\" \"fonts\" \"V07simhei.ttf\"")), c.deleted);
    EXPECT_FALSE(session.isHeld());
  }
}

TEST_F(StoredFileTransfer, ACancelAfterTheLastAcknowledgementIsTooLate) {
  beforeAck = [this](int index) {
    if (index == 1) cancel.cancel();  // the last of two packets
  };
  bool refreshed = false;
  const auto r = download(FileOf(1500), 5000, {nullptr, {}, [&](PrinterLink &) { refreshed = true; }});
  EXPECT_TRUE(r.ok());  // the printer has the file
  EXPECT_TRUE(refreshed);
  EXPECT_EQ(tc.clock.waits.last(), 1000);
  EXPECT_FALSE(session.isHeld());
}

TEST_F(StoredFileTransfer, TheStorageCheckAndAnEmptyFileSendNothing) {
  struct Case {
    const char *name;
    int size;
    qint64 remaining;
    const char *key;
    bool opened;
  };
  const Case cases[] = {
      {"one byte more than free", 1025, 1024, "_Err_StorageFull", true},
      {"capacity never read", 1, 0, "_Err_StorageFull", true},
      {"empty file", 0, 1024, "_Err_EmptyFile", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tc.devices.events.clear();
    const auto r = download(FileOf(c.size), c.remaining);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure().key, c.key);
    EXPECT_TRUE(tc.devices.writes().isEmpty());
    EXPECT_EQ(tc.devices.trace(), c.opened ? "open,close" : "");
    EXPECT_FALSE(session.isHeld());
  }
  tc.devices.events.clear();
  EXPECT_TRUE(download(FileOf(1024), 1024).ok());  // exactly what is free fits
}

TEST_F(StoredFileTransfer, GetSpaceReadsBothFiguresAndKeepsThePortHeld) {
  PrinterLink l = link();
  const Result<ops::StorageSpace> space = ops::GetSpace(l);
  ASSERT_TRUE(space.ok());
  EXPECT_EQ(space->usedReply, "3000");
  EXPECT_EQ(space->remainingReply, "4191304");
  EXPECT_EQ(space->remaining, 4191304);
  EXPECT_EQ(tc.devices.writes(), (QList<QByteArray>{line("getval \"use_capacity\""), line("getval \"remain_capacity\"")}));
  EXPECT_TRUE(session.isHeld());
  EXPECT_TRUE(tc.devices.isOpen());

  struct Case {
    const char *name;
    QMap<QByteArray, QByteArray> variables;
    Failure::Cause cause;
    const char *key;
    const char *detail;
  };
  const Case cases[] = {
      {"no used figure", {{"remain_capacity", "5"}}, Failure::Cause::NoAnswer, "_Err_ReadData", "use_capacity"},
      {"empty remaining figure", {{"use_capacity", "5"}, {"remain_capacity", ""}}, Failure::Cause::NoAnswer,
       "_Err_ReadData", "remain_capacity"},
      {"not a number", {{"use_capacity", "5"}, {"remain_capacity", "12k"}}, Failure::Cause::BadAnswer, "_Err_NotNumber",
       "12k"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    variables = c.variables;
    const Result<ops::StorageSpace> r = ops::GetSpace(l);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure().cause, c.cause);
    EXPECT_EQ(r.failure().key, c.key);
    EXPECT_EQ(r.failure().detail, c.detail);
  }

  session.PortRelease();
  tc.devices.events.clear();
  tc.devices.openResults = {-4};
  const Result<ops::StorageSpace> closed = ops::GetSpace(l);
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(ctx.FailureText(closed.failure()), ctx.LangText("_Err_OpenPort"));  // the text alone, no code
  EXPECT_TRUE(tc.devices.writes().isEmpty());
}

TEST(ReadFileToStore, FailuresNameTheirFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("font.ttf");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("\x00\x01\x02", 3);
  f.close();
  EXPECT_EQ(ops::ReadFileToStore(path).value(), QByteArray("\x00\x01\x02", 3));
  EXPECT_EQ(ops::ReadFileToStore("").failure().key, "_Err_NoFileChosen");
  EXPECT_EQ(ops::ReadFileToStore(dir.filePath("none.ttf")).failure().key, "_Err_FileNotExist");
  EXPECT_EQ(ops::ReadFileToStore(dir.path()).failure().key, "_Err_FileNotExist");
}
