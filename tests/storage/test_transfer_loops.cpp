/*
 * Runs the senders for stored files, user fonts and update files over a fake link that logs each
 * write, sleep and read, and compares that log line by line. Stored files and fonts go as numbered
 * packets, and the next packet waits for a matching acknowledgement. Update files go as sections,
 * each header answered by a status byte, its data sent unanswered, and one final status read at
 * the end. The tests script the answers and write results to fix where a transfer stops, which
 * error key and code it reports, and when a cancel takes effect.
 */
#include "storage/transfer_loops.h"

#include "printer/packet_transfer.h"

#include "fake_packet_link.h"

#include <gtest/gtest.h>

#include <utility>

using namespace storage;
using namespace storagetest;

namespace {
// One packet on the fixed schedule. The read asks for the 12 bytes of an acknowledgement, and its
// last figure is the number of reads allowed.
QStringList packetRound() { return {"write 1036", "sleep 20", "readRepeated 12/150/5"}; }
}  // namespace

TEST(SendStoredFile, EachPacketThen20MsThenItsAcknowledgement) {
  // Fills one packet and part of a second. Both writes are still 1036 bytes, so the last packet is
  // not shortened.
  const QByteArray file = FileOf(1500);
  FakePacketLink link;
  QList<qint64> progress;
  const TransferOutcome o = SendStoredFile(link, file, [&](qint64 sent) { progress << sent; });
  EXPECT_TRUE(o.done());
  EXPECT_EQ(o.sent, 2);
  EXPECT_EQ(link.log, packetRound() + packetRound());
  ASSERT_EQ(link.writes.size(), 2);
  EXPECT_EQ(link.writes[0], BuildDataPacket(file, 0));
  EXPECT_EQ(link.writes[1], BuildDataPacket(file, 1));
  // Progress counts packets acknowledged so far, not bytes.
  EXPECT_EQ(progress, (QList<qint64>{1, 2}));
}

TEST(SendStoredFile, EmptyFileSendsNothing) {
  FakePacketLink link;
  EXPECT_TRUE(SendStoredFile(link, {}).done());
  EXPECT_TRUE(link.log.isEmpty());
}

TEST(SendStoredFile, StopsAtTheFirstBadStepWithItsKeyCodeAndPacket) {
  struct Case {
    const char *name;
    int writeResult1;  // result of the second packet's write
    std::function<Reply(const QByteArray &)> ack1;  // answer to the second packet
    const char *key;
    int code;
    int logLines;
  };
  const auto good = [](const QByteArray &p) { return Reply{0, AckFor(p)}; };
  // The code is the result of the write or read that failed, and 0 when the link worked but the
  // answer was wrong. The log tells how far the second packet got: three lines for the first
  // round, then one for a refused write (4) or three when the answer was read (6).
  const Case cases[] = {
      {"write refused", -8, good, "FormGDL_ErrIO", -8, 4},
      {"short ack", 0, [](const QByteArray &p) { return Reply{-5, AckFor(p).left(11)}; }, "FormGDL_ErrIO", -5, 6},
      {"no ack", 0, [](const QByteArray &) { return Reply{0, {}}; }, "FormGDL_ErrIO", 0, 6},
      {"ack of packet 0", 0, [](const QByteArray &) { return Reply{0, AckFor(BuildDataPacket(FileOf(3000), 0))}; },
       "FormGDL_ErrIO", 0, 6},
      {"refused", 0, [](const QByteArray &p) { return Reply{0, AckFor(p, 1)}; }, "FormGDL_ErrIO", 0, 6},
      {"damaged ack", 0,
       [](const QByteArray &p) {
         // One flipped bit in the last byte is reported under its own key, apart from a refusal or
         // a missing answer.
         QByteArray a = AckFor(p);
         a[11] = static_cast<char>(a[11] ^ 0x40);
         return Reply{0, a};
       },
       "_Err_CheckSum", 0, 6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakePacketLink link;
    link.writeResults = {0, c.writeResult1};
    // Reads are counted from 0, so n == 1 is the answer to the second packet; the others get a
    // good one.
    link.onReadRepeated = [&](int n, const QByteArray &last) { return n == 1 ? c.ack1(last) : Reply{0, AckFor(last)}; };
    // Long enough for a third packet, so the two writes checked below show that the sender stopped
    // and had not simply run out of data.
    const TransferOutcome o = SendStoredFile(link, FileOf(3000));
    EXPECT_EQ(o.result, TransferOutcome::Result::Failed);
    EXPECT_EQ(o.errorKey, c.key);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.packetIndex, 1);
    EXPECT_EQ(link.log.size(), c.logLines) << link.log.join(" | ").toStdString();
    EXPECT_EQ(link.writes.size(), 2);  // nothing after the failing packet
  }
}

TEST(SendStoredFile, AFailedReadWithTwelveMatchingBytesIsAccepted) {
  FakePacketLink link;
  // The read result is -5, yet all twelve bytes came and belong to this packet, so the sender goes
  // on, without regard to the status 7 or the changed byte 10. The short answer of eleven bytes in
  // the test above fails, and so does a non-zero status after a read result of 0.
  link.onReadRepeated = [](int, const QByteArray &last) {
    QByteArray a = AckFor(last, 7);
    a[10] = 0;
    return Reply{-5, a};
  };
  EXPECT_TRUE(SendStoredFile(link, FileOf(2100)).done());
  EXPECT_EQ(link.writes.size(), 3);
}

TEST(SendStoredFile, CancelStopsBeforeTheNextPacketWithoutAnError) {
  FakePacketLink link;
  // The cancel is there right after the second write, but that packet's acknowledgement is still
  // read, as the two full rounds in the log show. The packet index 2 is the one that was not sent.
  link.cancelAfterWrites = 2;
  const TransferOutcome o = SendStoredFile(link, FileOf(5000));
  EXPECT_EQ(o.result, TransferOutcome::Result::Cancelled);
  EXPECT_TRUE(o.errorKey.isEmpty());
  EXPECT_EQ(o.packetIndex, 2);
  EXPECT_EQ(link.log, packetRound() + packetRound());
}

// Ack pacing: the same packets with the same checks, each acknowledgement read at once and its
// first read on its own; an acknowledgement still incomplete after that read is late, and the
// packets after it go on the fixed schedule.
TEST(SendStoredFile, AckPacingReadsEachAnswerAtOnceAndFallsBackAfterALateOne) {
  const QByteArray file = FileOf(4000);  // four packets
  // A run on the fixed schedule gives the packets that the other pacing must reproduce byte for
  // byte.
  FakePacketLink fixed;
  ASSERT_TRUE(SendStoredFile(fixed, file).done());

  FakePacketLink prompt;
  const TransferOutcome p = SendStoredFile(prompt, file, {}, Pacing::Ack);
  EXPECT_TRUE(p.done());
  // -1 means that no answer was late.
  EXPECT_EQ(p.fellBackAfter, -1);
  EXPECT_EQ(prompt.writes, fixed.writes);
  EXPECT_TRUE(prompt.waits.isEmpty());
  EXPECT_EQ(prompt.log.mid(0, 2), (QStringList{"write 1036", "readRepeated 12/150/1"}));

  // Packet 1's answer has 5 bytes by the end of the first read, the rest in the reads after it.
  FakePacketLink late;
  // Here n counts reads, not packets: 1 is the first read for packet 1 and 2 is the follow-up for
  // the same packet, so packets 2 and 3 have reads 3 and 4.
  late.onReadRepeated = [](int n, const QByteArray &last) {
    const QByteArray ack = AckFor(last);
    if (n == 1) return Reply{0, ack.left(5)};
    if (n == 2) return Reply{0, ack.mid(5)};
    return Reply{0, ack};
  };
  const TransferOutcome l = SendStoredFile(late, file, {}, Pacing::Ack);
  EXPECT_TRUE(l.done());
  EXPECT_EQ(l.fellBackAfter, 1);
  EXPECT_EQ(late.writes, fixed.writes);
  const QStringList atOnce{"write 1036", "readRepeated 12/150/1"};
  // After 5 of 12 bytes the follow-up asks for the missing 7 with the 4 reads left of the usual 5.
  // Packets 2 and 3 then have the 20 ms sleep and all five reads again.
  EXPECT_EQ(late.log, atOnce + atOnce + QStringList{"readRepeated 7/150/4"} + packetRound() + packetRound());

  // A late answer that never becomes whole, or comes whole but refused, is the failure it is.
  struct Case {
    const char *name;
    QByteArray rest;  // what the reads after the first bring
    int status;
    const char *key;
  };
  for (const Case &c : {Case{"never whole", {}, 0, "FormGDL_ErrIO"}, Case{"refused", "", 3, "FormGDL_ErrIO"}}) {
    SCOPED_TRACE(c.name);
    FakePacketLink bad;
    // The first read brings 4 bytes in both cases. With a status of 3 the other 8 follow and make
    // a whole refusal, and the rest field is not used; with status 0 nothing more comes.
    bad.onReadRepeated = [&c](int n, const QByteArray &last) {
      const QByteArray ack = AckFor(last, c.status);
      if (n == 0) return Reply{0, ack.left(4)};
      return Reply{0, c.status ? ack.mid(4) : c.rest};
    };
    const TransferOutcome o = SendStoredFile(bad, file, {}, Pacing::Ack);
    EXPECT_EQ(o.errorKey, c.key);
    EXPECT_EQ(o.packetIndex, 0);
    EXPECT_EQ(bad.writes.size(), 1);
  }
}

TEST(SendStoredFile, AnEarlyEndIsThePacketOfNoBytesWithTheNextIndexAndItsAnswer) {
  FakePacketLink link;
  const TransferOutcome o = EndStoredFileEarly(link, 3);
  EXPECT_TRUE(o.done());
  ASSERT_EQ(link.writes.size(), 1);
  EXPECT_EQ(link.writes[0], BuildDataPacket(FileOf(10), 3));  // past the end of any file: 0 bytes
  // The index is the 16-bit number at offset 4, the count of data bytes the one at offset 8. The
  // packet keeps its full 1036 bytes although it carries none.
  EXPECT_EQ(Le16At(link.writes[0], 4), 3);
  EXPECT_EQ(Le16At(link.writes[0], 8), 0);
  EXPECT_EQ(link.log, packetRound());

  FakePacketLink refused;
  refused.onReadRepeated = [](int, const QByteArray &last) { return Reply{0, AckFor(last, 5)}; };
  EXPECT_EQ(EndStoredFileEarly(refused, 0).errorKey, "FormGDL_ErrIO");
}

TEST(SendUserFont, UserFontPacketsWith1000MsAfterTheFirstAnd30AfterTheOthers) {
  const QByteArray file = FileOf(2048);
  FakePacketLink link;
  const TransferOutcome o = SendUserFont(link, file);
  EXPECT_TRUE(o.done());
  EXPECT_EQ(o.sent, 3);
  // The long wait belongs to the first packet alone; the two after it wait 30 each. The 2048 bytes
  // take three packets here.
  EXPECT_EQ(link.waits, (QList<int>{1000, 30, 30}));
  EXPECT_EQ(link.log.mid(0, 3), (QStringList{"write 1036", "sleep 1000", "readRepeated 12/150/5"}));
  ASSERT_EQ(link.writes.size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(link.writes[i], BuildUserFontPacket(file, i));
}

TEST(SendUserFont, AckPacingKeepsTheSecondAfterTheFirstPacketOnly) {
  const QByteArray file = FileOf(2048);
  FakePacketLink link;
  const TransferOutcome o = SendUserFont(link, file, {}, Pacing::Ack);
  EXPECT_TRUE(o.done());
  EXPECT_EQ(link.waits, (QList<int>{1000}));
  // The first packet keeps its whole fixed round, with the sleep and five reads. Reading at once
  // starts with the second packet.
  EXPECT_EQ(link.log, (QStringList{"write 1036", "sleep 1000", "readRepeated 12/150/5", "write 1036",
                                   "readRepeated 12/150/1", "write 1036", "readRepeated 12/150/1"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(link.writes[i], BuildUserFontPacket(file, i));
}

TEST(SendUserFont, FailuresCarryTheUserFontKeys) {
  FakePacketLink shortAck;
  // The read reports success but brings 5 bytes of 12. The length decides, so this is a failure,
  // and nothing is sent after the first packet.
  shortAck.onReadRepeated = [](int, const QByteArray &last) { return Reply{0, AckFor(last).left(5)}; };
  const TransferOutcome a = SendUserFont(shortAck, FileOf(1024));
  EXPECT_EQ(a.errorKey, "FormDownloadFont_ErrIO");
  EXPECT_EQ(a.packetIndex, 0);
  EXPECT_EQ(shortAck.writes.size(), 1);

  FakePacketLink writeFails;
  writeFails.writeResults = {-14};
  const TransferOutcome b = SendUserFont(writeFails, FileOf(10));
  EXPECT_EQ(b.errorKey, "FormDownloadFont_ErrIO");
  EXPECT_EQ(b.code, -14);

  FakePacketLink damaged;
  damaged.onReadRepeated = [](int, const QByteArray &last) {
    QByteArray a = AckFor(last);
    a[10] = static_cast<char>(a[10] + 1);
    return Reply{0, a};
  };
  // The key for a damaged answer is shared with stored files; only the I/O failures have a key of
  // their own for fonts.
  EXPECT_EQ(SendUserFont(damaged, FileOf(10)).errorKey, "_Err_CheckSum");
}

namespace {
// One update-file section: 76-byte header (data size at 4, type at 8, name at 12, version at 44).
QByteArray section(const QByteArray &name, const QByteArray &version, int type, const QByteArray &data) {
  // Fields that are not set stay zero, and so do the bytes after a shorter name or version. There
  // are 32 bytes from the name to the version and 32 from there to the end; a longer name would
  // run into the version.
  QByteArray h(76, '\0');
  const quint32 d = static_cast<quint32>(data.size());
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>(d >> (8 * i));
  h[8] = static_cast<char>(type);
  h.replace(12, name.size(), name);
  h.replace(44, version.size(), version);
  return h + data;
}
// 3252 bytes: the first header at 0, its 100 data bytes at 76, the second header at 176 and its
// 3000 data bytes at 252. The offsets in the tests below come from this.
QByteArray twoSections() {
  return section("boot.bin", "1.0", 1, FileOf(100)) + section("app.bin", "2.3.4", 2, FileOf(3000));
}
QStringList headerRound() { return {"write 76", "sleep 100", "readRepeated 1/150/5"}; }
}  // namespace

TEST(SendUpdateFile, HeadersWithTheirStatusThenDataPiecesThenTheFinalStatus) {
  const QByteArray file = twoSections();
  const UpdateFileLayout layout = WalkUpdateFile(file);
  ASSERT_TRUE(layout.ok);
  FakePacketLink link;
  // This one answers the final "read 1". The header statuses are read through readRepeated and do
  // not use up this queue.
  link.reads = {Reply{0, QByteArray(1, '\0')}};
  QList<qint64> progress;
  const TransferOutcome o = SendUpdateFile(link, file, layout, [&](qint64 s) { progress << s; });
  EXPECT_TRUE(o.done()) << o.errorKey.toStdString();
  // Counts writes, headers included: 1 + 1 for the first section and 1 + 3 for the second, whose
  // 3000 bytes go as 1024, 1024 and 952.
  EXPECT_EQ(o.sent, 6);
  const QStringList expected = headerRound() + QStringList{"write 100"} + headerRound() +
                               QStringList{"write 1024", "write 1024", "write 952", "read 1"};
  EXPECT_EQ(link.log, expected);
  ASSERT_EQ(link.writes.size(), 6);
  EXPECT_EQ(link.writes[0], file.left(76));
  EXPECT_EQ(link.writes[1], file.mid(76, 100));
  EXPECT_EQ(link.writes[2], file.mid(176, 76));
  EXPECT_EQ(link.writes[5], file.right(952));
  EXPECT_EQ(progress, (QList<qint64>{1, 2, 3, 4, 5, 6}));
}

TEST(SendUpdateFile, HeaderAnswersAndWriteFailuresStopTheTransfer) {
  struct Case {
    const char *name;
    Reply headerAnswer;
    std::deque<int> writeResults;
    const char *key;
    int code;
    int writes;
  };
  // A status byte other than 0 picks the key and is itself the code; when the link fails, the code
  // is the link's result. Status 0 is written as QByteArray(1, '\0') because the literal "\0"
  // would convert to an empty array, which means no answer.
  const Case cases[] = {
      {"status 3", {0, "\x03"}, {}, "FormGDL_err_Crc", 3, 1},
      {"status 4", {0, "\x04"}, {}, "FormGDL_err_Storage", 4, 1},
      {"status 9", {0, "\x09"}, {}, "FormGDL_err_Unknown", 9, 1},
      {"no answer", {-5, {}}, {}, "_Err_ReadData", -5, 1},
      {"header write fails", {0, QByteArray(1, '\0')}, {-8}, "FormGDL_ErrIO", -8, 1},
      {"data write fails", {0, QByteArray(1, '\0')}, {0, -8}, "FormGDL_ErrIO", -8, 2},
  };
  const QByteArray file = twoSections();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakePacketLink link;
    link.onReadRepeated = [&](int, const QByteArray &) { return c.headerAnswer; };
    link.writeResults = c.writeResults;
    const TransferOutcome o = SendUpdateFile(link, file, WalkUpdateFile(file));
    EXPECT_EQ(o.result, TransferOutcome::Result::Failed);
    EXPECT_EQ(o.errorKey, c.key);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(link.writes.size(), c.writes);
    // After a failure the final status is not waited for.
    EXPECT_FALSE(link.log.contains("read 1"));
  }
}

TEST(SendUpdateFile, FinalStatusIsWaitedForUpTo101ReadsOneSecondApart) {
  struct Case {
    const char *name;
    int emptyReads;  // reads that bring nothing before the status byte
    QByteArray status;
    const char *key;  // empty: done
  };
  // Status 0 counts as success up to the 100th read. At the 101st it is reported as a read error,
  // while a refusal arriving there still gives its own key, as the last case shows.
  const Case cases[] = {
      {"at once", 0, QByteArray(1, '\0'), ""},
      {"at the 100th read", 99, QByteArray(1, '\0'), ""},
      {"at the 101st read", 100, QByteArray(1, '\0'), "_Err_ReadData"},
      {"never", 101, {}, "_Err_ReadData"},
      {"status 5", 3, "\x05", "FormGDL_err_StorageCheck"},
      {"status 1 late", 100, "\x01", "FormGDL_err_Type"},
  };
  const QByteArray file = section("a", "1", 0, FileOf(10));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakePacketLink link;
    for (int i = 0; i < c.emptyReads; ++i) link.reads.push_back(Reply{-5, {}});
    if (!c.status.isEmpty()) link.reads.push_back(Reply{0, c.status});
    const TransferOutcome o = SendUpdateFile(link, file, WalkUpdateFile(file));
    EXPECT_EQ(o.errorKey, c.key);
    EXPECT_EQ(o.done(), QString(c.key).isEmpty());
    // The read that brings the status comes on top of the empty ones, up to 101 in all: 99 empty
    // reads make 100, and 101 empty reads stay at 101.
    EXPECT_EQ(link.log.count("read 1"), std::min(c.emptyReads + 1, 101));
    // Each empty read is followed by a wait, the last one included, and there is none before the
    // first read. The wait after a header is 100, so it does not count here.
    EXPECT_EQ(link.waits.count(1000), c.emptyReads);
  }
}

TEST(SendUpdateFile, RefusedLayoutSendsNothingAndCancelStopsBetweenSections) {
  const QByteArray file = twoSections();
  FakePacketLink refused;
  // The cut at 200 falls 24 bytes into the second header, which starts at 176. The first section
  // is whole, yet it is not sent either.
  const TransferOutcome r = SendUpdateFile(refused, file.left(200), WalkUpdateFile(file.left(200)));
  EXPECT_EQ(r.errorKey, "FormGDL_err_Layout");
  EXPECT_TRUE(refused.log.isEmpty());

  // A layout of another, longer file is not trusted either.
  FakePacketLink foreign;
  EXPECT_EQ(SendUpdateFile(foreign, file.left(200), WalkUpdateFile(file)).errorKey, "FormGDL_err_Layout");
  EXPECT_TRUE(foreign.log.isEmpty());

  // A cancel takes effect before a header: after section 1, or once the section being sent (2,
  // of three pieces) is whole.
  for (const auto &[cancelAfter, writes] : {std::pair{2, 2}, std::pair{4, 6}}) {
    SCOPED_TRACE(cancelAfter);
    FakePacketLink cancel;
    // Two writes are the first section, so the cancel stops the transfer there. Four writes end
    // after the first data piece of the second section, whose other two pieces still go out, which
    // makes six.
    cancel.cancelAfterWrites = cancelAfter;
    const TransferOutcome c = SendUpdateFile(cancel, file, WalkUpdateFile(file));
    // Still a cancel after six writes, although all the data is out, because the final status was
    // not read.
    EXPECT_EQ(c.result, TransferOutcome::Result::Cancelled);
    EXPECT_EQ(c.sent, writes);
    EXPECT_EQ(cancel.writes.size(), writes);
    EXPECT_FALSE(cancel.log.contains("read 1"));
  }
}
