/*
 * Checks how an update file is split into sections, each a 76-byte header followed by its data,
 * and how a status number becomes a text key. The helpers build files in memory, so offsets can be
 * worked out by hand. Sound files must give their sections and packet count, unsound ones the
 * offset of the failure.
 */
#include "printer/update_file.h"

#include "fake_packet_link.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace storage;
using storagetest::FileOf;

namespace {
// Header layout: size in bytes 4 to 7, lowest first, type in byte 8, name from 12 and version from
// 44, 32 bytes each, up to 76. Shorter texts keep zeros behind them. The size is only claimed
// here, so a test can let it disagree with the data.
QByteArray header(quint32 dataSize, const QByteArray &name = "x", const QByteArray &version = "1", int type = 0) {
  QByteArray h(76, '\0');
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>(dataSize >> (8 * i));
  h[8] = static_cast<char>(type);
  h.replace(12, std::min<int>(32, name.size()), name.left(32));
  h.replace(44, std::min<int>(32, version.size()), version.left(32));
  return h;
}
QByteArray section(int dataSize, const QByteArray &name = "x", const QByteArray &version = "1", int type = 0) {
  return header(static_cast<quint32>(dataSize), name, version, type) + FileOf(dataSize);
}
}  // namespace

TEST(WalkUpdateFile, ListsEachSectionAndCountsItsPackets) {
  // The second section starts at 76 + 100 = 176. Each section costs one packet for its header and
  // one per started 1024 data bytes, so 3000 bytes take three. Type 200 would come out as -56 if
  // read as a signed char.
  const QByteArray file = section(100, "boot.bin", "V1.0", 1) + section(3000, "app.bin", "2.3.4", 200);
  const UpdateFileLayout l = WalkUpdateFile(file);
  ASSERT_TRUE(l.ok);
  ASSERT_EQ(l.sections.size(), 2);
  EXPECT_EQ(l.sections[0].name, "boot.bin");
  EXPECT_EQ(l.sections[0].version, "V1.0");
  EXPECT_EQ(l.sections[0].dataSize, 100u);
  EXPECT_EQ(l.sections[0].type, 1);
  EXPECT_EQ(l.sections[1].offset, 176);
  EXPECT_EQ(l.sections[1].name, "app.bin");
  EXPECT_EQ(l.sections[1].type, 200);
  EXPECT_EQ(l.packetCount, 1 + 1 + 1 + 3);
  EXPECT_TRUE(TilesExactly(l, file.size()));
  EXPECT_FALSE(TilesExactly(l, file.size() + 1));
}

TEST(WalkUpdateFile, TextsEndAtTheFirstByteOf32OrLessAndStayInsideTheirField) {
  const QByteArray name32(32, 'N');
  // 0xE9 is negative where char is signed, yet must count as text, while space and tab end it.
  const UpdateFileLayout l = WalkUpdateFile(section(0, "fw img\x01junk", name32) + section(1024, "\xE9t\xE9", "2\tb"));
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.sections[0].name, "fw");
  EXPECT_EQ(l.sections[0].version, QString(32, u'N'));  // a full field, without the data after it
  EXPECT_EQ(l.sections[1].name, QString::fromUtf16(u"\u00E9t\u00E9"));
  EXPECT_EQ(l.sections[1].version, "2");
  EXPECT_EQ(l.packetCount, 1 + 1 + 1);  // 0 data bytes: the header only; 1024: one piece
}

TEST(WalkUpdateFile, RefusesAFileTheSectionsDoNotTileWithTheOffset) {
  struct Case {
    const char *name;
    QByteArray file;
    qint64 offset;
  };
  // The offset is the start of the section that fails: 76 + 10 = 86, then 86 + 76 + 5 = 167. With
  // the huge size, 76 + 0xFFFFFFFF wraps to 75 in 32 bits, which would seem to fit the 86-byte
  // file.
  const Case cases[] = {
      {"empty", {}, 0},
      {"header cut short", header(0).left(75), 0},
      {"data larger than the file", header(101) + FileOf(100), 0},
      {"huge data size", header(0xFFFFFFFFu) + FileOf(10), 0},
      {"second header cut short", section(10) + header(0).left(40), 86},
      {"trailing bytes", section(10) + section(5) + QByteArray(3, 'z'), 167},
      {"second section's data short", section(10) + header(2000) + FileOf(1999), 86},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const UpdateFileLayout l = WalkUpdateFile(c.file);
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.errorKey, "FormGDL_err_Layout");
    EXPECT_EQ(l.errorOffset, c.offset);
  }
}

TEST(WalkUpdateFile, AnyBytesEitherTileExactlyOrAreRefused) {
  QRandomGenerator rng(20240611);
  for (int round = 0; round < 3000; ++round) {
    QByteArray file;
    // Mostly plausible sections with small sizes, some bytes changed at random.
    const int sections = static_cast<int>(rng.bounded(4));
    for (int s = 0; s < sections; ++s) file += section(static_cast<int>(rng.bounded(3000)));
    for (int k = static_cast<int>(rng.bounded(6)); k > 0 && !file.isEmpty(); --k)
      file[static_cast<qsizetype>(rng.bounded(static_cast<quint32>(file.size())))] = static_cast<char>(rng.bounded(256));
    // About half the rounds lose a tail of 0 bytes up to the whole file; the + 1 also keeps the
    // bound above zero for an empty file.
    file.chop(rng.bounded(2) ? static_cast<qsizetype>(rng.bounded(static_cast<quint32>(file.size() + 1))) : 0);
    const UpdateFileLayout l = WalkUpdateFile(file);
    if (l.ok) {
      EXPECT_TRUE(TilesExactly(l, file.size()));
    } else {
      EXPECT_GE(l.errorOffset, 0);
      // Equality is allowed: an empty file fails at offset 0, which is also its size.
      EXPECT_LE(l.errorOffset, file.size());
    }
  }
}

TEST(UpdateStatusKey, PrinterTextsForOneToSixAndOursAbove) {
  const std::pair<int, const char *> cases[] = {{0, ""},
                                                {1, "FormGDL_err_Type"},
                                                {2, "FormGDL_err_Head"},
                                                {3, "FormGDL_err_Crc"},
                                                {4, "FormGDL_err_Storage"},
                                                {5, "FormGDL_err_StorageCheck"},
                                                {6, "FormGDL_err_Name"},
                                                {7, "FormGDL_err_Unknown"},
                                                {255, "FormGDL_err_Unknown"}};
  for (auto [status, key] : cases) EXPECT_EQ(UpdateStatusKey(status), key) << status;
}
