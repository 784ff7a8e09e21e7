#include "base/ansi_codepage.h"
#include "base/data_files.h"
#include "small_file_system.h"
#include "support/fakes.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(IniFile, FollowsTheProfileRules) {
  const QByteArray longValue(3000, 'v');
  const IniFile ini = IniFile::parse("[Sec]\r\n  Key  =  spaced value \t\r\nkey=second wins not\r\n"
                                     "Empty=\r\nLong=" + longValue + "\r\n[sec]\r\nOther=from duplicate section\r\n"
                                     "[Two]\r\nList=AB1,AB2,\r\n");
  struct Case { const char *section, *key, *expected; };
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
  ansi::setCodePage(936);
  EXPECT_EQ(IniFile::parse(ansi::encode("[S]\r\nA=打印机\r\n")).value("S", "A"), QString("打印机"));
  ansi::setCodePage(1252);
}

TEST(IniReader, MissingFileGivesEmptyAndChangesTakeEffect) {
  TempAppFolder app;
  IniReader reader(app.files());
  EXPECT_EQ(reader.read("absent.ini", "A", "B"), QString());
  app.writeFile("files/t.ini", "[A]\r\nB=1\r\n");
  EXPECT_EQ(reader.read("t.ini", "a", "b"), QString("1"));
  app.writeFile("files/t.ini", "[A]\r\nB=22\r\n");  // other size: read again
  EXPECT_EQ(reader.read("t.ini", "a", "b"), QString("22"));
}

TEST(InModelList, IsAPlainCaseSensitiveContainmentOfNameAndComma) {
  struct Case { const char *name, *list; bool expected; };
  const Case cases[] = {{"AB1", "AB1,AB2,", true}, {"AB2", "AB1,AB2,", true}, {"B1", "AB1,AB2,", true},
                        {"AB2", "AB1,AB2", false}, {"ab1", "AB1,AB2,", false}, {"AB", "AB1,AB2,", false},
                        {"AB1", "", false}};
  for (const Case &c : cases) EXPECT_EQ(InModelList(c.name, c.list), c.expected) << c.name << " in " << c.list;
}

TEST(SplitText, GivesOneMorePieceThanSeparators) {
  EXPECT_EQ(SplitText("a|b||c", '|'), QStringList({"a", "b", "", "c"}));
  EXPECT_EQ(SplitText("abc", '|'), QStringList({"abc"}));
  EXPECT_EQ(SplitText("", '|'), QStringList({""}));
}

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
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0], (PrinterEntry{"KV-M730", "USB", "USB"}));
  EXPECT_EQ(LoadTextLines(list.path()), QStringList({"KV-M730|USB|USB"}));

  app.writeFile("files/PrinterList.txt", "A|COM|COM3,BAUDRATE_115200|X\r\n\r\nB|USB\r\nC\r\n");
  entries = list.load("KV-M730");
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0], (PrinterEntry{"A", "COM", "COM3,BAUDRATE_115200"}));
  EXPECT_EQ(entries[1], (PrinterEntry{"B", "USB", ""}));
  EXPECT_EQ(entries[2], (PrinterEntry{"C", "", ""}));
}

TEST(PrinterListFile, NoDefaultNameLeavesTheListEmpty) {
  TempAppFolder app;
  PrinterListFile list(app.files() + "PrinterList.txt");
  EXPECT_TRUE(list.load(QString()).isEmpty());
  EXPECT_FALSE(QFile::exists(list.path()));
}

TEST(PrinterListFile, ReplaceAndAppendKeepTheOtherLines) {
  TempAppFolder app;
  PrinterListFile list(app.files() + "PrinterList.txt");
  ASSERT_TRUE(list.writeLines({"A|USB|USB", "B|USB|USB"}));
  ASSERT_TRUE(list.replaceLine(1, "B|NET|NET,10.0.0.7"));
  ASSERT_TRUE(list.append("C|LPT|LPT1"));
  EXPECT_EQ(LoadTextLines(list.path()), QStringList({"A|USB|USB", "B|NET|NET,10.0.0.7", "C|LPT|LPT1"}));
  EXPECT_FALSE(list.replaceLine(7, "X|USB|USB"));
}

// Files as users edit them, read as the Windows profile functions read them.
TEST(IniFile, ReadsUserEditedFilesAsWindowsDoes) {
  ansi::setCodePage(1252);
  const QByteArray longQuoted = "\"" + QByteArray(3000, 'q') + "\"";
  const IniFile ini = IniFile::parse(
      "early=before any header\r\n"
      "[Quotes]\r\nDq=\"a b\"\r\nSq='c d'\r\nMixed=\"e'\r\nInner=x\"y\"\r\nOne=\"\r\nEmpty=\"\"\r\n"
      "Spaced= \" kept \" \r\nTwice=\"\"f\"\"\r\nLong=" + longQuoted + "\r\n"
      "[Trail]\r\nVt=v\v\r\nFf=f\f \r\nCz=z\x1A\r\nInside=a\vb\r\nkey8=\vv8\f\r\nLeadFf=\f\tlead\r\n"
      "[Case]\r\nKey=ascii\r\n\xC4=upper umlaut\r\n\xE4=lower umlaut\r\n"
      "[Cr]\rA=1\rB=2\r\n[Nest]ed]\r\nN=nested\r\n[Unclosed\r\nU=still nest\r\n[Next] trailing words\r\nX=next\r\n"
      "[Comments]\r\n;Hidden=1\r\nInline=1 ; not a comment\r\n  ;Indented=2\r\n; a note without a value\r\n"
      "[]\r\nearly=second\r\nAfterEmpty=e\r\n[Cp]\r\nUndefined=\x8D\x81\r\n");
  struct Case { const char *section, *key, *expected; };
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
      {"Trail", "key8", "v8"},              {"Trail", "LeadFf", "lead"},
      // No comment syntax for a named key: the ";" is part of the name.
      {"Comments", ";Hidden", "1"},         {"Comments", "Inline", "1 ; not a comment"},
      {"Comments", ";Indented", "2"},       {"Comments", "; a note without a value", ""},
      // "[]" opens the section with the empty name, which the keys before any header began.
      {"", "AfterEmpty", "e"},              {"", "early", "before any header"},
      // Bytes code page 1252 leaves undefined read as the control characters of their value.
      {"Cp", "Undefined", "\u008D\u0081"},
  };
  for (const Case &c : cases) EXPECT_EQ(ini.value(c.section, c.key), QString(c.expected)) << c.section << "/" << c.key;
  // Only A-Z fold: the two umlauts are two keys (the file is read in code page 1252 here).
  EXPECT_EQ(ini.value("case", QString::fromUtf8("Ä")), QString("upper umlaut"));
  EXPECT_EQ(ini.value("case", QString::fromUtf8("ä")), QString("lower umlaut"));
  // The quotes go first, then the cut.
  EXPECT_EQ(ini.value("quotes", "long"), QString(IniFile::kMaxValueLength, 'q'));
}

TEST(IniFile, ReadsEveryByteOrderMark) {
  const QString text = QString::fromUtf8("[S]\r\nA=科瓦\r\n");
  QByteArray be("\xFE\xFF", 2);
  for (QChar c : text) be.append(static_cast<char>(c.unicode() >> 8)).append(static_cast<char>(c.unicode() & 0xFF));
  const QByteArray inputs[] = {Utf16File(text), be, "\xEF\xBB\xBF" + text.toUtf8()};
  for (const QByteArray &raw : inputs) EXPECT_EQ(IniFile::parse(raw).value("s", "a"), QString::fromUtf8("科瓦"));
}

namespace {
QByteArray bytesOf(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the file accesses of this thread as an unprivileged user when the test runs as root, who
// may read any file; restores root on leaving.
class UnprivilegedFiles {
 public:
  UnprivilegedFiles() {
    if (::geteuid() != 0) return;
    ::setfsuid(65534);
    switched_ = ::setfsuid(static_cast<uid_t>(-1)) == 65534;
  }
  ~UnprivilegedFiles() {
    if (switched_) ::setfsuid(0);
  }

 private:
  bool switched_ = false;
};
}  // namespace

TEST(PrinterListFile, AListThatCannotBeReadIsReportedNeverReplaced) {
  TempAppFolder app;
  PrinterListFile list(app.files() + "PrinterList.txt");
  const QByteArray saved = "A|USB|USB\r\nB|NET|NET,10.0.0.7\r\n";
  app.writeFile("files/PrinterList.txt", saved);
  // Another user's list: the folder may be written, the file not read.
  ::chmod(QFile::encodeName(app.path()).constData(), 0777);
  ::chmod(QFile::encodeName(app.files()).constData(), 0777);
  ::chmod(QFile::encodeName(list.path()).constData(), 0);
  PrinterListFile::Loaded loaded;
  bool readsAnyFile = false;
  {
    const UnprivilegedFiles asUser;
    readsAnyFile = QFile(list.path()).open(QIODevice::ReadOnly);
    loaded = list.loadEntries("KV-M730");
  }
  if (readsAnyFile) GTEST_SKIP() << "this process reads files of mode 000";
  EXPECT_TRUE(loaded.entries.isEmpty());
  EXPECT_EQ(loaded.errorKey, QString(PrinterListFile::kReadErrorKey));
  EXPECT_TRUE(loaded.error.contains(list.path())) << loaded.error.toStdString();
  ::chmod(QFile::encodeName(list.path()).constData(), 0644);
  EXPECT_EQ(bytesOf(list.path()), saved);
}

TEST(PrinterListFile, AFullDiskLeavesTheSavedList) {
  const SmallFileSystem fs(64);
  if (!fs.isMounted()) GTEST_SKIP() << "this process may not mount a small file system";
  PrinterListFile list(fs.path() + "PrinterList.txt");
  const QList<PrinterEntry> saved = {{"A", "USB", "USB"}, {"B", "NET", "NET,10.0.0.7"}};
  ASSERT_TRUE(list.save(saved));
  const QByteArray before = bytesOf(list.path());
  ASSERT_TRUE(fs.fill());
  QList<PrinterEntry> more = saved;
  for (int i = 0; i < 400; ++i) more << PrinterEntry{"KV-M730", "NET", QString("NET,10.0.%1.%2").arg(i / 200).arg(i % 200)};
  QString error;
  EXPECT_FALSE(list.save(more, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(list.append("C|LPT|LPT1", &error));
  EXPECT_FALSE(list.replaceLine(1, "B|NET|NET,10.0.0.8" + QString(5000, ' '), &error));
  EXPECT_EQ(bytesOf(list.path()), before);
  EXPECT_EQ(list.load("KV-M730"), saved);  // the next start still finds every printer
}

// Adding, changing or deleting a printer never encodes the other lines again: a byte the code
// page lacks (0x81 in 1252), a fourth field and the file's own line ends stay as they were.
TEST(PrinterListFile, LinesNotTouchedKeepTheirBytes) {
  ansi::setCodePage(1252);
  TempAppFolder app;
  PrinterListFile list(app.files() + "PrinterList.txt");
  app.writeFile("files/PrinterList.txt", "A\x81|USB|USB\r\n\r\nB|COM|COM3,BAUDRATE_9600|X\nC|USB|USB");
  ASSERT_TRUE(list.append("D|LPT|LPT1"));
  EXPECT_EQ(bytesOf(list.path()), QByteArray("A\x81|USB|USB\r\n\r\nB|COM|COM3,BAUDRATE_9600|X\nC|USB|USB\r\nD|LPT|LPT1\r\n"));
  ASSERT_TRUE(list.replaceLine(2, QString::fromUtf8("Ç|NET|NET,10.0.0.7")));
  EXPECT_EQ(bytesOf(list.path()),
            QByteArray("A\x81|USB|USB\r\n\r\nB|COM|COM3,BAUDRATE_9600|X\n\xC7|NET|NET,10.0.0.7\r\nD|LPT|LPT1\r\n"));
  // A last line that lacks only its LF keeps its CR as its line end, not as part of the entry.
  app.writeFile("files/Cr.txt", "A|USB|USB\r");
  const PrinterListFile crList(app.files() + "Cr.txt");
  ASSERT_TRUE(crList.append("B|USB|USB"));
  EXPECT_EQ(bytesOf(crList.path()), QByteArray("A|USB|USB\r\nB|USB|USB\r\n"));

  QList<PrinterEntry> entries = list.load(QString());
  ASSERT_EQ(entries.size(), 4);
  entries.removeAt(3);
  ASSERT_TRUE(list.save(entries));
  EXPECT_EQ(bytesOf(list.path()), QByteArray("A\x81|USB|USB\r\nB|COM|COM3,BAUDRATE_9600|X\r\n\xC7|NET|NET,10.0.0.7\r\n"));

  // Written afresh (its line no longer in the file), an entry read from an undefined byte gets
  // that byte back, not a "?".
  ASSERT_TRUE(list.replaceLine(0, "Z|USB|USB"));
  ASSERT_TRUE(list.save(entries));
  EXPECT_TRUE(bytesOf(list.path()).startsWith("A\x81|USB|USB\r\n")) << bytesOf(list.path()).toStdString();
}

// A read-only data folder holding a writable list: saving rewrites the list in place. When the
// list is read-only too, the save fails and the list stays as it was.
TEST(PrinterListFile, AReadOnlyFolderStillSavesAWritableList) {
  TempAppFolder app;
  PrinterListFile list(app.files() + "PrinterList.txt");
  ASSERT_TRUE(list.save({{"A", "USB", "USB"}, {"B", "NET", "NET,10.0.0.7"}}));
  const QByteArray folder = QFile::encodeName(app.files());
  const QByteArray file = QFile::encodeName(list.path());
  ::chmod(QFile::encodeName(app.path()).constData(), 0755);
  ::chmod(folder.constData(), 0555);
  ::chmod(file.constData(), 0666);
  QString error;
  bool ignoresRights = false, savedInPlace = false, savedReadOnly = false;
  {
    const UnprivilegedFiles asUser;
    QFile probe(app.files() + "probe");
    ignoresRights = probe.open(QIODevice::WriteOnly);
    probe.remove();
    savedInPlace = list.save({{"C", "USB", "USB"}}, &error);
  }
  ::chmod(file.constData(), 0444);
  {
    const UnprivilegedFiles asUser;
    savedReadOnly = list.save({{"D", "USB", "USB"}}, &error);
  }
  ::chmod(folder.constData(), 0755);
  ::chmod(file.constData(), 0644);
  if (ignoresRights) GTEST_SKIP() << "this process writes into read-only folders";
  EXPECT_TRUE(savedInPlace);
  EXPECT_FALSE(savedReadOnly);
  EXPECT_TRUE(error.contains(list.path())) << error.toStdString();
  EXPECT_EQ(bytesOf(list.path()), QByteArray("C|USB|USB\r\n"));
}
