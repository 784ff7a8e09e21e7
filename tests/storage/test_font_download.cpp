/*
 * Checks the parts of font storage that need no device, from splitting the printer's font list to
 * building the ZPL test label. A font's number and file name joined, as in V07simhei.ttf, form the
 * name the label refers to. The label's text gets the same escaping that the text field tests
 * check on its own. Text becomes bytes in a shared ANSI code page, so the tests that compare such
 * bytes set it first.
 */
#include "storage/font_download.h"
#include "printer/zpl.h"

#include "base/ansi_codepage.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

using namespace storage;

namespace {
// Puts the former code page back when the test ends, also after a failed ASSERT, so later tests
// are not affected.
struct CodePageScope {
  explicit CodePageScope(int cp) : saved(ansi::codePage()) { ansi::setCodePage(cp); }
  ~CodePageScope() { ansi::setCodePage(saved); }
  int saved;
};
}  // namespace

TEST(FontNumbers, V01ToV99) {
  const QStringList n = FontNumbers();
  ASSERT_EQ(n.size(), 99);
  EXPECT_EQ(n.first(), "V01");
  EXPECT_EQ(n.at(6), "V07");
  EXPECT_EQ(n.last(), "V99");
}

TEST(ParseFontList, NumberAndFileNamePerPiece) {
  // The first three characters are the number and the rest is the name. AB is too short to have a
  // name, and the empty piece still gives a row.
  const auto rows = ParseFontList("V01arial.ttf,V07simhei.ttf,,AB");
  ASSERT_TRUE(rows);
  const QList<FontRow> expected{{"V01", "arial.ttf"}, {"V07", "simhei.ttf"}, {"", ""}, {"AB", ""}};
  EXPECT_EQ(*rows, expected);
  EXPECT_EQ(ParseFontList(""), std::nullopt);
}

TEST(FontPrinterSideName, NumberChosenThenFileNameWithoutFolders) {
  EXPECT_EQ(FontPrinterSideName("V07", "/home/u/fonts/simhei.ttf"), "V07simhei.ttf");
  EXPECT_EQ(FontPrinterSideName("", "/home/u/fonts/simhei.ttf"), "simhei.ttf");
}

TEST(BuildFontTestLabel, LinesInOrderWithTheTextInOneField) {
  CodePageScope cp(1252);
  const FontRow font{"V07", "simhei.ttf"};
  EXPECT_EQ(BuildFontTestLabel(font, "Hello"),
            QByteArray("^XA\r\n^A@N,50,50,R:V07simhei.ttf\r\n^FO100,100\r\n^FDHello^FS\r\n^XZ\r\n"));
  EXPECT_EQ(BuildFontTestLabel(font, "one\ntwo"),
            QByteArray("^XA\r\n^A@N,50,50,R:V07simhei.ttf\r\n^FO100,100\r\n^FDone\r\ntwo^FS\r\n^XZ\r\n"));
  EXPECT_EQ(BuildFontTestLabel(font, "caf\u00e9\r\nx"),
            QByteArray("^XA\r\n^A@N,50,50,R:V07simhei.ttf\r\n^FO100,100\r\n^FDcaf\xE9\r\nx^FS\r\n^XZ\r\n"));
  EXPECT_EQ(BuildFontTestLabel(font, "^XZ~JA"),
            QByteArray("^XA\r\n^A@N,50,50,R:V07simhei.ttf\r\n^FO100,100\r\n^FH^FD_5EXZ_7EJA^FS\r\n^XZ\r\n"));
}

TEST(ZplTextField, CommandCharactersOnlyEverReachThePrinterAsHexEscapes) {
  CodePageScope cp(1252);
  // Once ^FH is on, an underscore starts an escape, so typed underscores must become _5F as well.
  const std::pair<QString, QByteArray> cases[] = {
      {"plain text", "^FDplain text^FS"},
      {"a_b", "^FDa_b^FS"},  // no ^ or ~: sent as typed
      {"", "^FD^FS"},
      {"^XZ~JA", "^FH^FD_5EXZ_7EJA^FS"},
      {"50% _off_ ^", "^FH^FD50% _5Foff_5F _5E^FS"},
      {"~~", "^FH^FD_7E_7E^FS"},
  };
  for (const auto &[text, field] : cases) EXPECT_EQ(zpl::TextField(text), field) << text.toStdString();
}

TEST(ZplTextField, EscapesTheSecondByteOfADoubleByteCharacterToo) {
  CodePageScope cp(932);
  const QString ta = QString::fromUtf16(u"\u30BF");  // 83 5E in code page 932
  EXPECT_EQ(zpl::TextField(ta), QByteArray("^FD\x83\x5E^FS"));
  // Escaping works on the encoded bytes: with ^FH on, the trailing 5E of the character is escaped
  // like a real ^.
  EXPECT_EQ(zpl::TextField("^" + ta), QByteArray("^FH^FD_5E\x83_5E^FS"));
}

TEST(UserFontCharsets, ListedAndSentInLowerCase) {
  EXPECT_EQ(UserFontCharsets(), (QStringList{"GBK", "BIG5", "JIS", "EUC", "ASCII"}));
  EXPECT_EQ(UserFontDownloadArgument("GBK"), "gbk");
  EXPECT_EQ(UserFontDownloadArgument("BIG5"), "big5");
}
