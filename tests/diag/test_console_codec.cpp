/*
 * Checks the console's conversions on plain values: page text to bytes, bytes to hex and back,
 * allowed keys, command files, received data and typed counts. Most tests walk a table of inputs
 * with their expected results and stream the input into the failure message, so a failing row can
 * be told from its neighbours. Text with two-byte characters depends on the ANSI code page, which
 * is state shared by the whole process, so those tests hold a CodePage object while they convert.
 */
#include "base/ansi_codepage.h"
#include "diag/console_codec.h"

#include <gtest/gtest.h>

using namespace diag;

namespace {
// Sets the ANSI code page for one test and restores the usual one.
struct CodePage {
  explicit CodePage(int cp) { ansi::setCodePage(cp); }
  // Goes back to 1252, not to the page that was set before, so an inner CodePage would not restore
  // the page of an outer one.
  ~CodePage() { ansi::setCodePage(1252); }
};
}  // namespace

TEST(ConsoleSendBytes, HexPagesGiveTheLowByteOfEachPiece) {
  struct Case {
    const char *page;
    QByteArray expected;
  };
  // Byte arrays take an explicit length because a literal such as "\x00\xFF\xFE" would otherwise
  // end at its first zero byte. A piece longer than two digits is read as one number: 1234 is
  // 0x1234 and gives 34.
  const Case cases[] = {
      {"1b 40", QByteArray("\x1B\x40", 2)},
      {"0x1B,0x40", QByteArray("\x1B\x40", 2)},
      {"1B\r\n40", QByteArray("\x1B\x40", 2)},
      {"1B\n40\n", QByteArray("\x1B\x40", 2)},  // the editor's own line breaks
      {"  \t1B    40 \r\n", QByteArray("\x1B\x40", 2)},
      {"1234", QByteArray("\x34", 1)},
      {"123456789ABCDEF0FF", QByteArray("\xFF", 1)},  // a long number still gives its low byte
      {"00 ff Fe", QByteArray("\x00\xFF\xFE", 3)},
      {"", QByteArray()},
      {" , \r\n", QByteArray()},
  };
  for (const Case &c : cases) {
    const HexSendBytes r = CreateSendByteArray(c.page);
    EXPECT_TRUE(r.ok) << c.page;
    EXPECT_EQ(r.bytes, c.expected) << c.page;
  }
}

TEST(ConsoleSendBytes, ABadPieceStopsWithItsPositionAndText) {
  struct Case {
    const char *page;
    int index;
    const char *piece;
    const char *message;
  };
  // The index counts from 0 over the pieces that remain once empty ones are dropped. A tab does
  // not separate pieces, so "1B\t40" fails as a whole at index 0, although a tab in front of the
  // first piece passes in the test above.
  const Case cases[] = {
      {"1B 4G", 1, "4G", "Command Error!1|4G"},
      {"0X1B", 0, "0X1B", "Command Error!0|0X1B"},  // only the lower-case prefix is removed
      {"1B   -1", 1, "-1", "Command Error!1|-1"},   // runs of spaces leave no counted piece; no sign
      {"1B\t40", 0, "1B\t40", "Command Error!0|1B\t40"},
      {"$1B", 0, "$1B", "Command Error!0|$1B"},
  };
  for (const Case &c : cases) {
    const HexSendBytes r = CreateSendByteArray(c.page);
    EXPECT_FALSE(r.ok) << c.page;
    EXPECT_EQ(r.badIndex, c.index) << c.page;
    EXPECT_EQ(r.badPiece, QString(c.piece)) << c.page;
    EXPECT_EQ(r.errorText(), QString(c.message)) << c.page;
  }
}

TEST(ConsoleHexView, DisplayFormAndSwitchingBothWays) {
  // Each byte takes two upper-case digits and a space, the last one included, so pieces of hex
  // text can be joined without adding a separator.
  EXPECT_EQ(ToHexDisplay(QByteArray("\x1B\x40", 2)), QString("1B 40 "));
  EXPECT_EQ(ToHexDisplay(QByteArray("\x00\xAB\xFF", 3)), QString("00 AB FF "));
  EXPECT_EQ(ToHexDisplay({}), QString());

  EXPECT_EQ(TextToHexPage("AB"), QString("41 42 "));
  EXPECT_EQ(TextToHexPage("A\nB"), QString("41 0D 0A 42 "));  // editor line break sent as CR LF
  // A line break that is already CR LF must not grow to 0D 0D 0A.
  EXPECT_EQ(TextToHexPage("A\r\nB"), QString("41 0D 0A 42 "));
  EXPECT_EQ(TextPageBytes("A\nB"), QByteArray("A\r\nB"));

  struct Case {
    const char *hex;
    const char *text;
  };
  const Case back[] = {
      {"41 42 ", "AB"},
      {"41   42", "AB"},
      {" 41 0D 0A 42 ", "A\r\nB"},
      {"41\n42", "AB"},
      {"zz41", "A"},   // lenient: other characters count as 0
      {"0x41", "A"},
      {"7e", "~"},
  };
  for (const Case &c : back) {
    const HexPageText r = HexPageToText(c.hex);
    EXPECT_TRUE(r.ok) << c.hex;
    EXPECT_EQ(r.text, QString(c.text)) << c.hex;
  }
}

TEST(ConsoleHexView, TwoByteCharactersInTheAnsiCodePage) {
  // Has to come before the conversions: in page 936 the first character is the byte pair B4 F2.
  CodePage cp(936);
  const QString text = QString::fromUtf8("打A");
  const QString hex = TextToHexPage(text);
  EXPECT_EQ(hex, QString("B4 F2 41 "));
  EXPECT_EQ(HexPageToText(hex).text, text);
  EXPECT_EQ(HexPageToText("b4 f2").text, QString::fromUtf8("打"));
  EXPECT_EQ(HexPageToText("1B4 F2").text, QString::fromUtf8("打"));  // each piece gives its low byte
  // a last high piece with no partner becomes one byte, not a crash
  EXPECT_EQ(HexPageToText("41 80").text, ansi::decode(QByteArray("A\x80", 2)));
  // What a lone 80 decodes to is left to ansi::decode; this line pins the part that does not
  // depend on it.
  EXPECT_EQ(HexPageToText("41 80").text.left(1), QString("A"));

  const HexPageText bad = HexPageToText("41 B4 G2");  // the partner of a high piece must be a number
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.badPiece, QString("G2"));
  // Reported as bad although "zz41" passes in the test above; with G counted as 0 this piece would
  // be F0, a high byte.
  EXPECT_EQ(HexPageToText("FG 41").badPiece, QString("FG"));
}

TEST(ConsoleKeys, HexModeKeepsOnlyDigitsSpaceAndEditingKeys) {
  for (QChar c : QString("0123456789abcdefABCDEF \b\r\x7F")) {
    EXPECT_TRUE(IsConsoleKeyAllowed(c, true)) << int(c.unicode());
  }
  // A comma and an x are refused as typed keys, although CreateSendByteArray reads both in a page.
  // Carriage return is allowed but line feed is not.
  for (QChar c : QString::fromUtf8("x,GgX-\t\n;打")) {
    EXPECT_FALSE(IsConsoleKeyAllowed(c, true)) << int(c.unicode());
    EXPECT_TRUE(IsConsoleKeyAllowed(c, false)) << int(c.unicode());
  }
}

TEST(ConsoleFiles, HexShowsEveryByteTextDetectsByteOrderMarks) {
  // The literal is split because A is a hex digit and would otherwise become part of the \xBF
  // escape.
  EXPECT_EQ(CommandFileToPage(QByteArray("\xEF\xBB\xBF" "A", 4), true), QString("EF BB BF 41 "));

  CodePage cp(936);
  struct Case {
    QByteArray file;
    QString page;
  };
  // A byte order mark picks the decoding and is left out of the page: FF FE reads 53 62 as U+6253,
  // FE FF reads 62 53 as the same character. Without a mark the bytes are taken in page 936. Each
  // line ends in CR LF, also a last line that had no ending, while an empty file stays empty.
  const Case cases[] = {
      {QByteArray(), QString()},
      {QByteArray("SIZE 40 mm\r\nCLS"), QString("SIZE 40 mm\r\nCLS\r\n")},
      {QByteArray("a\nb\rc\r\n\r\n"), QString("a\r\nb\r\nc\r\n\r\n")},
      {QByteArray("\xB4\xF2"), QString::fromUtf8("打\r\n")},
      {QByteArray("\xEF\xBB\xBF\xE6\x89\x93\n"), QString::fromUtf8("打\r\n")},
      {QByteArray("\xFF\xFE\x53\x62\x0D\x00\x0A\x00\x41\x00", 10), QString::fromUtf8("打\r\nA\r\n")},
      {QByteArray("\xFE\xFF\x62\x53", 4), QString::fromUtf8("打\r\n")},
  };
  for (const Case &c : cases) EXPECT_EQ(CommandFileToPage(c.file, false), c.page) << c.file.toHex().toStdString();
}

TEST(ConsoleReceived, AppendsOnlyWhatArrived) {
  ReceivedHexLog log;
  // append returns just the text of the new bytes, while text() holds everything since the last
  // clear, three characters a byte.
  EXPECT_EQ(log.append(QByteArray("\x01\x02\x03", 3)), QString("01 02 03 "));
  EXPECT_EQ(log.text().size(), 9);
  EXPECT_EQ(log.append({}), QString());
  log.append(QByteArray("\xFF", 1));
  EXPECT_EQ(log.text(), QString("01 02 03 FF "));
  log.clear();
  EXPECT_EQ(log.text(), QString());
}

TEST(ConsoleCounts, OnlyWholeNumbersUpToTheLimit) {
  constexpr int kLimit = 1 << 20;
  struct Case {
    const char *text;
    std::optional<int> expected;
  };
  // The limit itself is accepted and one more is refused. Spaces around a number are ignored, but
  // one inside it makes the text invalid.
  const Case cases[] = {
      {"0", 0},           {"16", 16},         {" 256 ", 256},          {"1048576", kLimit},
      {"1048577", {}},    {"99999999999999999999", {}},                {"4294967312", {}},  // would wrap to 16
      {"-1", {}},         {"+5", {}},         {"0x10", {}},            {"1e3", {}},
      {"", {}},           {"  ", {}},         {"12 3", {}},            {"\xd9\xa3", {}},  // an Arabic-Indic three
  };
  for (const Case &c : cases)
    EXPECT_EQ(ParseBoundedCount(QString::fromUtf8(c.text), kLimit), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(ParseBoundedCount("10", 9), std::nullopt);
}
