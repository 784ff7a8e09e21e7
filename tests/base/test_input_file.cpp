// Files the program is given to read: looked at before a byte is read, read with a bound.
#include "base/control_chars.h"
#include "base/input_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString keyOf(const std::variant<QByteArray, InputFileProblem> &r) {
  return std::holds_alternative<QByteArray>(r) ? QStringLiteral("read") : std::get<InputFileProblem>(r).key;
}
}  // namespace

// Nothing that is not a regular file of a size the use can take is read: a device that never
// ends, a FIFO nobody writes to and a huge sparse file are all refused at once.
TEST(InputFile, OnlyARegularFileOfAUsableSizeIsRead) {
  QTemporaryDir dir;
  const QString small = dir.filePath("small.bin");
  {
    QFile f(small);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
  }
  const QString sparse = dir.filePath("sparse.bin");
  {
    QFile f(sparse);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(1LL << 30));  // 1 GiB of nothing on the disk
  }
  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(small, dir.filePath("link.bin")));
  ASSERT_TRUE(QFile::link(dir.filePath("gone"), dir.filePath("dangling.bin")));

  struct Case {
    QString path;
    qint64 limit;
    QString key;
    const char *found;  // what the detail names
  };
  const Case cases[] = {
      {small, 3, "read", ""},
      {dir.filePath("link.bin"), 3, "read", ""},
      {small, 2, "_Err_FileTooLarge", "3 bytes, at most 2"},
      {sparse, 64 << 20, "_Err_FileTooLarge", "1073741824 bytes"},
      {"/dev/zero", 64 << 20, "_Err_FileNotRegular", "a character device"},
      {fifo, 64 << 20, "_Err_FileNotRegular", "a FIFO"},
      {dir.path(), 64 << 20, "_Err_FileNotRegular", "a folder"},
      {dir.filePath("none.bin"), 64 << 20, "_Err_FileNotExist", ""},
      {dir.filePath("dangling.bin"), 64 << 20, "_Err_FileNotExist", ""},
  };
  for (const Case &c : cases) {
    const auto read = ReadInputFile(c.path, c.limit);
    EXPECT_EQ(keyOf(read), c.key) << c.path.toStdString();
    if (const auto *problem = std::get_if<InputFileProblem>(&read)) {
      EXPECT_TRUE(problem->detail.startsWith(c.path + ": ")) << problem->detail.toStdString();
      EXPECT_TRUE(problem->detail.contains(QLatin1String(c.found))) << problem->detail.toStdString();
    }
    EXPECT_EQ(CheckInputFile(c.path, c.limit).has_value(), c.key != "read") << c.path.toStdString();
  }
  // (A FIFO nobody writes to would block a read for ever: the look refuses it unopened.)
  EXPECT_EQ(std::get<QByteArray>(ReadInputFile(small, 3)), QByteArray("abc"));
}

TEST(VisibleText, ControlAndReorderingCharactersAreShownAsEscapes) {
  struct Case {
    QString in, out;
  };
  const Case cases[] = {
      {"plain text, 科瓦 and \\ as it is", "plain text, 科瓦 and \\ as it is"},
      {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},  // a title change
      {"\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred"},
      {QString("a\tb\nc\rd") + QChar(0) + "e", "a\\tb\\nc\\rd\\x00e"},
      {QString(QChar(0x7F)) + QChar(0x9B) + "31m", "\\x7f\\x9b31m"},  // DEL and the C1 CSI
      {QString("abc") + QChar(0x202E) + "txt.exe", "abc\\u202etxt.exe"},
  };
  for (const Case &c : cases) EXPECT_EQ(VisibleText(c.in), c.out) << c.out.toStdString();
}
