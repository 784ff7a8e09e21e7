/*
 * Pins down, byte by byte, the 1036-byte packets that carry a file to the printer and the checks
 * on what comes back. A packet is four marker bytes, a little-endian index at 4, the count of file
 * bytes at 8, 1024 data bytes from 10 and a 16-bit sum at 1034. Expected sums are worked out again
 * with SumOf, and bad acknowledgements are made by damaging a matching one from AckFor.
 */
#include "printer/packet_transfer.h"

#include "fake_packet_link.h"

#include <gtest/gtest.h>

using namespace storage;

using namespace storagetest;

TEST(PacketCount, SizeDividedBy1024RoundedDownPlusOne) {
  // Size 0 is the exception to the formula and gives 0, not 1. An exact multiple gets one packet
  // more than its data fills: 2048 / 1024 + 1 = 3.
  const std::pair<qint64, qint64> cases[] = {{0, 0},    {1, 1},    {100, 1},  {1023, 1},
                                             {1024, 2}, {1500, 2}, {2048, 3}, {2500, 3}};
  for (auto [size, packets] : cases) EXPECT_EQ(PacketCount(size), packets) << size;
}

TEST(BuildDataPacket, FullPacketThenZeroBytePacketForA1024ByteFile) {
  const QByteArray file = FileOf(1024);
  const QByteArray p0 = BuildDataPacket(file, 0);
  ASSERT_EQ(p0.size(), 1036);
  EXPECT_EQ(p0.left(10), QByteArray("\xDD\xCC\xBB\xAA\x00\x00\x00\x00\x00\x04", 10));
  EXPECT_EQ(p0.mid(10, 1024), file);
  EXPECT_EQ(Le16At(p0, 1034), SumOf(p0, 1034));

  const QByteArray p1 = BuildDataPacket(file, 1);
  ASSERT_EQ(p1.size(), 1036);
  EXPECT_EQ(p1.left(10), QByteArray("\xDD\xCC\xBB\xAA\x01\x00\x00\x00\x00\x00", 10));
  EXPECT_EQ(p1.mid(10, 1024), QByteArray(1024, '\0'));
  EXPECT_EQ(Le16At(p1, 1034), SumOf(p1, 10));
}

TEST(BuildDataPacket, LastPacketIsZeroPaddedAndItsSumCoversOnlyItsBytes) {
  QByteArray file = FileOf(1500);
  // The last file byte lands at 10 + 475 = 485, the end of the summed range, so a sum that stops
  // one byte early is off by 255.
  file[1499] = '\xFF';
  const QByteArray p1 = BuildDataPacket(file, 1);
  ASSERT_EQ(p1.size(), 1036);
  EXPECT_EQ(Le16At(p1, 8), 476);
  EXPECT_EQ(p1.mid(10, 476), file.mid(1024));
  EXPECT_EQ(p1.mid(486, 548), QByteArray(548, '\0'));
  EXPECT_EQ(Le16At(p1, 1034), SumOf(p1, 486));
  EXPECT_NE(Le16At(p1, 1034), 0);
}

TEST(BuildDataPacket, IndexIsLittleEndianAndAPacketPastTheEndCarriesNothing) {
  // The file offset 0x01020304 * 1024 is about 17.3 billion, more than 32 bits hold, and must
  // still give a count of 0.
  const QByteArray p = BuildDataPacket(FileOf(10), 0x01020304);
  ASSERT_EQ(p.size(), 1036);
  EXPECT_EQ(p.mid(4, 6), QByteArray("\x04\x03\x02\x01\x00\x00", 6));
  EXPECT_EQ(p.mid(10, 1024), QByteArray(1024, '\0'));
}

TEST(BuildUserFontPacket, FfPaddingAndSumOverTheFirst1034Bytes) {
  const QByteArray file = FileOf(1024);
  const QByteArray p1 = BuildUserFontPacket(file, 1);  // 0 file bytes
  ASSERT_EQ(p1.size(), 1036);
  EXPECT_EQ(p1.left(10), QByteArray("\xDD\xCC\xBB\xAA\x01\x00\x00\x00\x00\x00", 10));
  EXPECT_EQ(p1.mid(10, 1024), QByteArray(1024, '\xFF'));
  EXPECT_EQ(Le16At(p1, 1034), SumOf(p1, 1034));
  // Here the padding counts: the header adds up to 782 + 1 = 783, the padding to 261120, and
  // 261903 cut to 16 bits is 65295.
  EXPECT_EQ(Le16At(p1, 1034), (SumOf(p1, 10) + 1024 * 255) & 0xFFFF);

  const QByteArray small = BuildUserFontPacket(FileOf(100), 0);
  EXPECT_EQ(Le16At(small, 8), 100);
  EXPECT_EQ(small.mid(10, 100), FileOf(100));
  EXPECT_EQ(small.mid(110, 924), QByteArray(924, '\xFF'));
  EXPECT_EQ(Le16At(small, 1034), SumOf(small, 1034));
}

TEST(CheckAck, TestsLengthThenPacketThenStatusAndSumOnlyWhenTheReadSucceeded) {
  const QByteArray packet = BuildDataPacket(FileOf(3000), 2);
  const QByteArray good = AckFor(packet);
  QByteArray foreign = good;
  foreign[4] = 3;  // another index
  QByteArray badSum = good;
  badSum[10] = static_cast<char>(badSum[10] ^ 1);
  // The low byte of this status is 0, so a check of that byte alone would miss the refusal.
  const QByteArray refused = AckFor(packet, 0x0100);
  QByteArray refusedBadSum = refused;
  refusedBadSum[11] = static_cast<char>(refusedBadSum[11] ^ 1);

  struct Case {
    const char *name;
    QByteArray ack;
    int readResult;
    AckVerdict verdict;
  };
  // Rows that break two rules show the order: a wrong length wins even when the read failed, and a
  // refusal wins over a bad sum.
  const Case cases[] = {
      {"good", good, 0, AckVerdict::Accepted},
      {"empty", {}, 0, AckVerdict::WrongLength},
      {"short", good.left(11), 0, AckVerdict::WrongLength},
      {"long", good + 'x', 0, AckVerdict::WrongLength},
      {"short despite read result", good.left(11), -5, AckVerdict::WrongLength},
      {"foreign index", foreign, 0, AckVerdict::ForeignPacket},
      {"foreign index, read failed", foreign, -5, AckVerdict::ForeignPacket},
      {"refused", refused, 0, AckVerdict::Refused},
      {"refused and bad sum", refusedBadSum, 0, AckVerdict::Refused},
      {"bad sum", badSum, 0, AckVerdict::BadChecksum},
      {"refused, read failed", refused, -5, AckVerdict::Accepted},
      {"bad sum, read failed", badSum, -5, AckVerdict::Accepted},
  };
  for (const Case &c : cases) EXPECT_EQ(CheckAck(packet, c.ack, c.readResult), c.verdict) << c.name;

  // A bad checksum has its own key whatever the caller passes; a refusal or a wrong length reports
  // the caller's key.
  EXPECT_EQ(AckErrorKey(AckVerdict::BadChecksum, kStoredFileErrIO), "_Err_CheckSum");
  EXPECT_EQ(AckErrorKey(AckVerdict::Refused, kUserFontErrIO), "FormDownloadFont_ErrIO");
  EXPECT_EQ(AckErrorKey(AckVerdict::WrongLength, kStoredFileErrIO), "FormGDL_ErrIO");
  EXPECT_TRUE(AckErrorKey(AckVerdict::Accepted, kStoredFileErrIO).isEmpty());
}

TEST(IsStartReplyOk, ExactlyTheTwoBytesOK) {
  EXPECT_TRUE(IsStartReplyOk("OK"));
  for (const QByteArray &r : {QByteArray(), QByteArray("O"), QByteArray("ok"), QByteArray("OK\r"), QByteArray("NO")})
    EXPECT_FALSE(IsStartReplyOk(r)) << r.toStdString();
}
