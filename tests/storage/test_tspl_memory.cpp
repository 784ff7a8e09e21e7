/*
 * Checks, with no device, the TSPL commands built for a printer's two memories and the parsing of
 * its answers. Commands are compared byte for byte, so line ends, quotes and memory letters count;
 * parsing gets hand-made replies. Parsed space figures then go on into the line of text for one
 * memory.
 */
#include "printer/tspl.h"
#include "storage/storage_figures.h"

#include "base/ansi_codepage.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

using namespace storage;

namespace {
// Lowest byte first on any host: 4096 becomes 00 10 00 00. The cast to unsigned keeps the sign out
// of the shifts.
QByteArray le32s(std::initializer_list<qint32> values) {
  QByteArray b;
  for (qint32 v : values)
    for (int i = 0; i < 4; ++i) b += static_cast<char>((static_cast<quint32>(v) >> (8 * i)) & 0xFF);
  return b;
}
}  // namespace

TEST(TsplQueries, ListingAndSizeCommands) {
  EXPECT_EQ(tspl::ListFilesCommand(tspl::Memory::Flash), QByteArray("ZZZFILES F\r\n"));
  EXPECT_EQ(tspl::ListFilesCommand(tspl::Memory::Dram), QByteArray("ZZZFILES N\r\n"));
  EXPECT_EQ(tspl::SpaceCommand(), QByteArray("ZZZFILESSIZE\r\n"));
}

TEST(TsplParseFileList, CutAtTheFirstBlankOrControlByteThenSplitKeepingEmptyPieces) {
  struct Case {
    const char *name;
    QByteArray reply;
    QStringList entries;
  };
  // The zero-byte case passes its length, 7, since a plain literal would end at the zero. One byte
  // yields no entries, but two end bytes leave an empty text before the first, which splits into
  // one empty name.
  const Case cases[] = {
      {"two names", "A.BAS,B.BAS\r", {"A.BAS", "B.BAS"}},
      {"final comma", "A.BAS,B.BAS,\r", {"A.BAS", "B.BAS", ""}},
      {"space in a name", "MY FILE.BAS,B.BAS\r", {"MY"}},
      {"no bytes", {}, {}},
      {"one byte", "A", {}},
      {"end byte only, twice", "\r\r", {""}},
      {"zero bytes after", QByteArray("A.BAS\0B", 7), {"A.BAS"}},
      {"high bytes as characters", "\xC4.BAS\r", {QString::fromUtf16(u"\u00C4.BAS")}},
  };
  for (const Case &c : cases) EXPECT_EQ(tspl::ParseFileList(c.reply), c.entries) << c.name;

  // Only the first 1024 bytes are looked at.
  const QByteArray longReply = QByteArray(1030, 'A');
  const QStringList cut = tspl::ParseFileList(longReply);
  ASSERT_EQ(cut.size(), 1);
  EXPECT_EQ(cut.first().size(), 1024);
}

TEST(TsplParseSpace, SixteenBytesOfFourSignedNumbersOrNothing) {
  const auto space = tspl::ParseSpace(le32s({1048576, 524288, 4096, -1025}));
  ASSERT_TRUE(space);
  EXPECT_EQ(space->flashFirst, 1048576);
  EXPECT_EQ(space->flashSecond, 524288);
  EXPECT_EQ(space->dramFirst, 4096);
  EXPECT_EQ(space->dramSecond, -1025);
  EXPECT_EQ(tspl::ParseSpace(le32s({1, 2, 3}) + "abc"), std::nullopt);
  EXPECT_EQ(tspl::ParseSpace(le32s({1, 2, 3, 4}) + "x"), std::nullopt);
  EXPECT_EQ(tspl::ParseSpace({}), std::nullopt);

  // {0} takes the second number and {1} the first, in units of 1024: 524288 gives 512 and 1048576
  // gives 1024. For DRAM, -1025 / 1024 gives -1, where a right shift would give -2.
  const QString pattern = "{0} KB free of {1} KB";
  EXPECT_EQ(TsplSpaceLine(pattern, *space, tspl::Memory::Flash), "512 KB free of 1024 KB");
  EXPECT_EQ(TsplSpaceLine(pattern, *space, tspl::Memory::Dram), "-1 KB free of 4 KB");  // toward zero
}

TEST(TsplCommands, RunKillAndDownloadAsTheTemplateManagerSendsThem) {
  EXPECT_EQ(tspl::RunCommand("A.BAS"), QByteArray("RUN \"A.BAS\"\r\n"));
  EXPECT_EQ(tspl::KillCommand(tspl::Memory::Flash, "A.BAS"), QByteArray("KILL F,\"A.BAS\"\r\n"));
  EXPECT_EQ(tspl::KillCommand(tspl::Memory::Dram, "A.BAS"), QByteArray("KILL \"A.BAS\"\r\n"));
  EXPECT_EQ(tspl::KillAllCommand(tspl::Memory::Flash), QByteArray("KILL F,\"*\"\r\n"));
  EXPECT_EQ(tspl::KillAllCommand(tspl::Memory::Dram), QByteArray("KILL \"*\"\r\n"));
  EXPECT_EQ(tspl::KillBothMemoriesCommand(), QByteArray("KILL \"*\"\r\nKILL F,\"*\"\r\n"));
  // The code page outlives this test, so it is put back; EXPECT_EQ, unlike ASSERT_EQ, carries on
  // after a mismatch and still reaches the restore.
  const int saved = ansi::codePage();
  ansi::setCodePage(1252);
  EXPECT_EQ(tspl::RunCommand(QString::fromUtf16(u"\u00C9T.BAS")), QByteArray("RUN \"\xC9T.BAS\"\r\n"));
  ansi::setCodePage(saved);
}

TEST(TsplCommands, NamesThatWouldBreakTheQuotedLineAreRefused) {
  // A quote would close the name early and CR or LF would end the command; other control
  // characters are refused with them. An empty refusal key means the name is accepted.
  for (const QString &name : {QString("A\".BAS"), QString("A\r.BAS"), QString("A\n"), QString("A\x01"),
                              QString("\x7F"), QString::fromUtf16(u"A\u0085")}) {
    EXPECT_EQ(tspl::NameRefusal(name), "_Err_LineShape") << name.toStdString();
    EXPECT_EQ(tspl::RunCommand(name), std::nullopt);
    EXPECT_EQ(tspl::KillCommand(tspl::Memory::Flash, name), std::nullopt);
  }
  EXPECT_TRUE(tspl::NameRefusal("MY FILE.BAS").isEmpty());
}

TEST(TsplDownloadWrites, PrefixThenPiecesOfAtMost1024Bytes) {
  QByteArray file(2500, '\0');
  for (int i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7);
  const QList<QByteArray> writes = tspl::DownloadWrites(tspl::Memory::Flash, file);
  QList<int> sizes;
  for (const auto &w : writes) sizes << static_cast<int>(w.size());
  // The 11 bytes of the prefix go out as a write of their own; then 2500 = 1024 + 1024 + 452.
  EXPECT_EQ(sizes, (QList<int>{11, 1024, 1024, 452}));
  EXPECT_EQ(writes.first(), QByteArray("DOWNLOAD F,"));
  EXPECT_EQ(writes.mid(1).join(), file);

  EXPECT_EQ(tspl::DownloadWrites(tspl::Memory::Dram, "xy"), (QList<QByteArray>{"DOWNLOAD ", "xy"}));
  EXPECT_EQ(tspl::DownloadWrites(tspl::Memory::Dram, {}), (QList<QByteArray>{"DOWNLOAD "}));
}
