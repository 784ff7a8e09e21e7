/*
 * Checks how the program's text files and command line are read: ini files, model lists, separated
 * text, the language switch and the printer list. The parsing tests pass bytes straight to
 * IniFile::parse(), while the tests that need real files each work in a TempAppFolder of their
 * own. The code page set through ansi::setCodePage() outlives a single test, so a test that
 * depends on it sets it first.
 */
#include "app/ansi_codepage.h"
#include "app/data_files.h"
#include "support/fakes.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(IniFile, FollowsTheProfileRules) {
  // The size check at the end shows a cut only while kMaxValueLength is below 3000.
  const QByteArray longValue(3000, 'v');
  const IniFile ini = IniFile::parse("[Sec]\r\n  Key  =  spaced value \t\r\nkey=second wins not\r\n"
                                     "Empty=\r\nLong=" + longValue + "\r\n[sec]\r\nOther=from duplicate section\r\n"
                                     "[Two]\r\nList=AB1,AB2,\r\n");
  struct Case { const char *section, *key, *expected; };
  // An empty value, a missing key and a missing section all compare equal to the empty string, so
  // value() does not tell a caller which of them it met.
  const Case cases[] = {
      {"Sec", "Key", "spaced value"},      {"SEC", "KEY", "spaced value"},  // names without regard to case
      {"sec", "key", "spaced value"},      // the first key of a name wins
      {"Sec", "Empty", ""},                {"Sec", "Missing", ""},          {"Nope", "Key", ""},
      {"Sec", "Other", ""},                // a repeated section does not add to the first
      {"two", "list", "AB1,AB2,"},
  };
  for (const Case &c : cases) EXPECT_EQ(ini.value(c.section, c.key), QString(c.expected)) << c.section << "/" << c.key;
  EXPECT_EQ(ini.value("Sec", "Long").size(), IniFile::kMaxValueLength);
}

TEST(IniFile, ReadsUtf16AndAnsiFiles) {
  EXPECT_EQ(IniFile::parse(Utf16File("[2052]\r\nA=科瓦标签\r\n")).value("2052", "a"), QString("科瓦标签"));
  // The characters of the next line exist in code page 936 but not in 1252, and encode() and
  // parse() have to work with the same page for the text to come back.
  ansi::setCodePage(936);
  EXPECT_EQ(IniFile::parse(ansi::encode("[S]\r\nA=打印机\r\n")).value("S", "A"), QString("打印机"));
  // EXPECT_EQ does not leave the test on a failure, so the page is put back for later tests either
  // way.
  ansi::setCodePage(1252);
}

TEST(IniReader, MissingFileGivesEmptyAndChangesTakeEffect) {
  TempAppFolder app;
  IniReader reader(app.files());
  EXPECT_EQ(reader.read("absent.ini", "A", "B"), QString());
  app.writeFile("files/t.ini", "[A]\r\nB=1\r\n");
  EXPECT_EQ(reader.read("t.ini", "a", "b"), QString("1"));
  // The new text is one byte longer, so the change shows in the size even if both writes get the
  // same time stamp.
  app.writeFile("files/t.ini", "[A]\r\nB=22\r\n");  // other size: read again
  EXPECT_EQ(reader.read("t.ini", "a", "b"), QString("22"));
}

TEST(InModelList, IsAPlainCaseSensitiveContainmentOfNameAndComma) {
  struct Case { const char *name, *list; bool expected; };
  // The name plus a comma is searched for as plain text. "B1," occurs inside "AB1,AB2,", so B1
  // matches although it is no entry of its own; "AB2," does not occur in "AB1,AB2", so a last
  // entry without its comma is not found.
  const Case cases[] = {{"AB1", "AB1,AB2,", true}, {"AB2", "AB1,AB2,", true}, {"B1", "AB1,AB2,", true},
                        {"AB2", "AB1,AB2", false}, {"ab1", "AB1,AB2,", false}, {"AB", "AB1,AB2,", false},
                        {"AB1", "", false}};
  for (const Case &c : cases) EXPECT_EQ(InModelList(c.name, c.list), c.expected) << c.name << " in " << c.list;
}

// Empty pieces are kept: "a|b||c" has three separators and gives four pieces, the third one empty.
// Empty text gives a list with one empty piece, not an empty list, so callers can read the first
// piece without a check.
TEST(SplitText, GivesOneMorePieceThanSeparators) {
  EXPECT_EQ(SplitText("a|b||c", '|'), QStringList({"a", "b", "", "c"}));
  EXPECT_EQ(SplitText("abc", '|'), QStringList({"abc"}));
  EXPECT_EQ(SplitText("", '|'), QStringList({""}));
}

// The first list item is the program name, so the switch has to be the second one, in capitals.
// Anything else gives an empty string, which leaves the choice of language to the caller.
TEST(CommandLine, OnlyTheExactFirstArgumentCounts) {
  EXPECT_EQ(LanguageFromCommandLine({"prog", "-CN"}), QString("2052"));
  EXPECT_EQ(LanguageFromCommandLine({"prog", "-EN"}), QString("1033"));
  EXPECT_EQ(LanguageFromCommandLine({"prog", "-TW"}), QString("1028"));
  EXPECT_EQ(LanguageFromCommandLine({"prog", "-JP"}), QString("1041"));
  EXPECT_EQ(LanguageFromCommandLine({"prog", "-cn"}), QString());
  EXPECT_EQ(LanguageFromCommandLine({"prog", "x", "-CN"}), QString());
  EXPECT_EQ(LanguageFromCommandLine({"prog"}), QString());
}

TEST(PrinterListFile, LoadingCreatesTheDefaultLineAndKeepsFieldsAsGiven) {
  TempAppFolder app;
  PrinterListFile list(app.files() + "PrinterList.txt");
  app.writeFile("files/PrinterList.txt", "  \r\n\r\n \t\r\n");  // blank lines only count as empty
  auto entries = list.load("KV-M730");
  // An ASSERT, because indexing an empty list below would crash the test program instead of
  // failing the test.
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0], (PrinterEntry{"KV-M730", "USB", "USB"}));
  // Loading also writes: the default entry is now in the file, not just in the returned list.
  EXPECT_EQ(LoadTextLines(list.path()), QStringList({"KV-M730|USB|USB"}));

  // Only "|" separates fields, so "COM3,BAUDRATE_115200" stays whole. The fourth field X is left
  // out of the entry, the blank line gives no entry, and fields missing from a short line come
  // back empty.
  app.writeFile("files/PrinterList.txt", "A|COM|COM3,BAUDRATE_115200|X\r\n\r\nB|USB\r\nC\r\n");
  entries = list.load("KV-M730");
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0], (PrinterEntry{"A", "COM", "COM3,BAUDRATE_115200"}));
  EXPECT_EQ(entries[1], (PrinterEntry{"B", "USB", ""}));
  EXPECT_EQ(entries[2], (PrinterEntry{"C", "", ""}));
}

// Without a name there is no default line to write, so loading must not create the file either.
TEST(PrinterListFile, NoDefaultNameLeavesTheListEmpty) {
  TempAppFolder app;
  PrinterListFile list(app.files() + "PrinterList.txt");
  EXPECT_TRUE(list.load(QString()).isEmpty());
  EXPECT_FALSE(QFile::exists(list.path()));
}

TEST(PrinterListFile, AFailedSaveLeavesTheOldListWhole) {
  TempAppFolder app;
  PrinterListFile list(app.files() + "PrinterList.txt");
  ASSERT_TRUE(list.save({{"A", "USB", "USB"}, {"B", "NET", "NET,10.0.0.7"}}));
  // Every line ends in CR LF, the last one too: 11 bytes and 20 bytes make 31.
  EXPECT_EQ(QFile(list.path()).size(), QByteArray("A|USB|USB\r\nB|NET|NET,10.0.0.7\r\n").size());
  // The folder can no longer take the temporary file: the save fails, the list stays as it was.
  QFile::setPermissions(app.files(), QFile::ReadOwner | QFile::ExeOwner);
  QString error;
  const bool saved = list.save({{"C", "USB", "USB"}}, &error);
  // The rights come back before the skip and the checks, so the folder can be cleaned up however
  // the test ends.
  QFile::setPermissions(app.files(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  if (saved) GTEST_SKIP() << "running with rights that ignore folder permissions";
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(LoadTextLines(list.path()), QStringList({"A|USB|USB", "B|NET|NET,10.0.0.7"}));
}

TEST(PrinterListFile, ReplaceAndAppendKeepTheOtherLines) {
  TempAppFolder app;
  PrinterListFile list(app.files() + "PrinterList.txt");
  ASSERT_TRUE(list.writeLines({"A|USB|USB", "B|USB|USB"}));
  // Indexes count from zero, so 1 is the line of B. With three lines in the file, index 7 is
  // refused.
  ASSERT_TRUE(list.replaceLine(1, "B|NET|NET,10.0.0.7"));
  ASSERT_TRUE(list.append("C|LPT|LPT1"));
  EXPECT_EQ(LoadTextLines(list.path()), QStringList({"A|USB|USB", "B|NET|NET,10.0.0.7", "C|LPT|LPT1"}));
  EXPECT_FALSE(list.replaceLine(7, "X|USB|USB"));
}

// Files as users edit them, read as the Windows profile functions read them.
TEST(IniFile, ReadsUserEditedFilesAsWindowsDoes) {
  // In code page 1252 the bytes C4 and E4 used below are the upper and lower case A umlaut.
  ansi::setCodePage(1252);
  const QByteArray longQuoted = "\"" + QByteArray(3000, 'q') + "\"";
  const IniFile ini = IniFile::parse(
      "early=before any header\r\n"
      "[Quotes]\r\nDq=\"a b\"\r\nSq='c d'\r\nMixed=\"e'\r\nInner=x\"y\"\r\nOne=\"\r\nEmpty=\"\"\r\n"
      "Spaced= \" kept \" \r\nTwice=\"\"f\"\"\r\nLong=" + longQuoted + "\r\n"
      "[Trail]\r\nVt=v\v\r\nFf=f\f \r\nCz=z\x1A\r\nInside=a\vb\r\n"
      "[Case]\r\nKey=ascii\r\n\xC4=upper umlaut\r\n\xE4=lower umlaut\r\n"
      "[Cr]\rA=1\rB=2\r\n[Nest]ed]\r\nN=nested\r\n[Unclosed\r\nU=still nest\r\n[Next] trailing words\r\nX=next\r\n"
      "[Comments]\r\n;Hidden=1\r\nInline=1 ; not a comment\r\n  ;Indented=2\r\n");
  struct Case { const char *section, *key, *expected; };
  // Blanks around a value go first, then one pair of matching quotes: Spaced keeps its inner
  // blanks, Twice loses only its outer quotes, and the single quote of One is no pair. A section
  // name runs to the last "]" of its line, which gives "Nest]ed". "[Unclosed" has no "]" and opens
  // nothing, so U still belongs to the section before it.
  const Case cases[] = {
      {"", "early", "before any header"},   {" ", " EARLY ", "before any header"},
      {"Quotes", "Dq", "a b"},              {"Quotes", "Sq", "c d"},
      {"Quotes", "Mixed", "\"e'"},          {"Quotes", "Inner", "x\"y\""},
      {"Quotes", "One", "\""},              {"Quotes", "Empty", ""},
      {"Quotes", "Spaced", " kept "},       {"Quotes", "Twice", "\"f\""},
      {"Trail", "Vt", "v"},                 {"Trail", "Ff", "f"},
      {"Trail", "Cz", "z"},                 {"Trail", "Inside", "a\vb"},
      {" Case ", " key\t", "ascii"},        {"CASE", "KEY", "ascii"},
      {"Cr", "A", "1"},                     {"Cr", "B", "2"},
      {"Nest]ed", "N", "nested"},           {"Nest", "N", ""},
      {"Nest]ed", "U", "still nest"},       {"Unclosed", "U", ""},
      {"Next", "X", "next"},
      {"Comments", ";Hidden", ""},          {"Comments", "Inline", "1 ; not a comment"},
      {"Comments", ";Indented", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(ini.value(c.section, c.key), QString(c.expected)) << c.section << "/" << c.key;
  // Only A-Z fold: the two umlauts are two keys (the file is read in code page 1252 here).
  EXPECT_EQ(ini.value("case", QString::fromUtf8("Ä")), QString("upper umlaut"));
  // If the umlauts folded together, the first key would win and this would read "upper umlaut".
  EXPECT_EQ(ini.value("case", QString::fromUtf8("ä")), QString("lower umlaut"));
  // The quotes go first, then the cut.
  EXPECT_EQ(ini.value("quotes", "long"), QString(IniFile::kMaxValueLength, 'q'));
}

TEST(IniFile, ReadsEveryByteOrderMark) {
  const QString text = QString::fromUtf8("[S]\r\nA=科瓦\r\n");
  QByteArray be("\xFE\xFF", 2);
  // High byte first, so "A" (0x0041) is stored as 00 41, matching the FE FF mark in front.
  for (QChar c : text) be.append(static_cast<char>(c.unicode() >> 8)).append(static_cast<char>(c.unicode() & 0xFF));
  const QByteArray inputs[] = {Utf16File(text), be, "\xEF\xBB\xBF" + text.toUtf8()};
  for (const QByteArray &raw : inputs) EXPECT_EQ(IniFile::parse(raw).value("s", "a"), QString::fromUtf8("科瓦"));
}
