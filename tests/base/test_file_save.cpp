#include "base/file_save.h"
#include "small_file_system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The system's calls, with one of them failing as told.
class FaultyCalls : public FileSystemCalls {
 public:
  enum Step { None, CreateTemp, OpenExisting, Reserve, Write, Sync, Close, Rename };
  FaultyCalls(Step step, int err, qsizetype writeBudget = 0) : step_(step), err_(err), writeBudget_(writeBudget) {}

  int createTemp(QByteArray &t) override { return failing(CreateTemp) ? -1 : FileSystemCalls::createTemp(t); }
  int openExisting(const QByteArray &p) override { return failing(OpenExisting) ? -1 : FileSystemCalls::openExisting(p); }
  int reserve(int fd, off_t size) override { return failing(Reserve) ? -1 : FileSystemCalls::reserve(fd, size); }
  ssize_t writeAt(int fd, const char *data, size_t size, off_t offset) override {
    if (step_ == Write) {  // takes `writeBudget` bytes, then fails
      if (writeBudget_ <= 0) return failing(Write) ? -1 : 0;
      size = std::min(size, static_cast<size_t>(writeBudget_));
      writeBudget_ -= static_cast<qsizetype>(size);
    }
    return FileSystemCalls::writeAt(fd, data, size, offset);
  }
  int sync(int fd) override { return failing(Sync) ? -1 : FileSystemCalls::sync(fd); }
  int close(int fd) override {
    const int r = FileSystemCalls::close(fd);  // the descriptor is gone either way, as with close(2)
    return failing(Close) ? -1 : r;
  }
  int rename(const QByteArray &from, const QByteArray &to) override {
    return failing(Rename) ? -1 : FileSystemCalls::rename(from, to);
  }

 private:
  bool failing(Step step) const {
    if (step != step_) return false;
    errno = err_;
    return true;
  }
  Step step_;
  int err_;
  qsizetype writeBudget_;
};

QByteArray contentsOf(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList filesIn(const QString &folder) {
  QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

const QByteArray kOld = "A|USB|USB\r\nB|NET|NET,10.0.0.7\r\n";
// Longer than a page, so that a full disk has no room for it even where the old file's last page ends.
const QByteArray kNew = QByteArray("C|LPT|LPT1\r\n").repeated(700);

}  // namespace

TEST(SaveFileSafely, ReplacesTheFileKeepingItsPermissionsAndLinks) {
  QTemporaryDir dir;
  const QString path = dir.filePath("PrinterList.txt");
  ASSERT_TRUE(SaveFileSafely(path, kOld));
  EXPECT_EQ(contentsOf(path), kOld);
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  QString error;
  ASSERT_TRUE(SaveFileSafely(path, kNew, &error)) << error.toStdString();
  EXPECT_EQ(contentsOf(path), kNew);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(filesIn(dir.path()), QStringList({"PrinterList.txt"}));  // no temporary file left

  // Saving through a link replaces what it points at, and the link stays a link.
  const QString link = dir.filePath("list-link.txt");
  ASSERT_TRUE(QFile::link(path, link));
  ASSERT_TRUE(SaveFileSafely(link, kOld));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(contentsOf(path), kOld);
  ASSERT_TRUE(SaveFileSafely(path, QByteArray()));  // an empty file is a file like any other
  EXPECT_EQ(QFileInfo(path).size(), 0);
}

// Every step that can fail is reported, and the old file stays as it was, with nothing left beside it.
TEST(SaveFileSafely, AFailureAtAnyStepLeavesTheOldFile) {
  struct Case {
    FaultyCalls::Step step;
    int err;
    qsizetype writeBudget;
    const char *says;
  };
  const Case cases[] = {
      {FaultyCalls::CreateTemp, EROFS, 0, "temporary file"},  // a read-only file system: no fallback
      {FaultyCalls::CreateTemp, ENOSPC, 0, "temporary file"},
      {FaultyCalls::Write, ENOSPC, 0, "Could not write"},     // nothing written
      {FaultyCalls::Write, ENOSPC, 17, "Could not write"},    // cut in the middle of a line
      {FaultyCalls::Write, EIO, 0, "Could not write"},
      {FaultyCalls::Sync, EIO, 0, "Could not write"},         // the bytes never reached the disk
      {FaultyCalls::Close, EDQUOT, 0, "Could not write"},     // reported only when closing
      {FaultyCalls::Rename, EXDEV, 0, "Could not replace"},
  };
  for (const Case &c : cases) {
    QTemporaryDir dir;
    const QString path = dir.filePath("PrinterList.txt");
    ASSERT_TRUE(SaveFileSafely(path, kOld));
    FaultyCalls calls(c.step, c.err, c.writeBudget);
    QString error;
    EXPECT_FALSE(SaveFileSafely(path, kNew, &error, calls)) << c.says;
    EXPECT_TRUE(error.contains(c.says)) << error.toStdString();
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(c.err)))) << error.toStdString();
    EXPECT_EQ(contentsOf(path), kOld) << error.toStdString();
    EXPECT_EQ(filesIn(dir.path()), QStringList({"PrinterList.txt"})) << error.toStdString();
  }
}

// A folder that takes no new file while the file itself is writable: the file is rewritten in place.
TEST(SaveFileSafely, AReadOnlyFolderFallsBackToWritingInPlace) {
  QTemporaryDir dir;
  const QString path = dir.filePath("PrinterList.txt");
  ASSERT_TRUE(SaveFileSafely(path, kNew));
  FaultyCalls readOnlyFolder(FaultyCalls::CreateTemp, EACCES);
  QString error;
  ASSERT_TRUE(SaveFileSafely(path, kOld, &error, readOnlyFolder)) << error.toStdString();
  EXPECT_EQ(contentsOf(path), kOld);  // shorter than before: the rest is cut off
  EXPECT_EQ(filesIn(dir.path()), QStringList({"PrinterList.txt"}));

  // The folder refuses the temporary file and the file refuses writing: the first reason is told.
  struct ReadOnlyBoth : FaultyCalls {
    ReadOnlyBoth() : FaultyCalls(CreateTemp, EACCES) {}
    int openExisting(const QByteArray &) override {
      errno = EACCES;
      return -1;
    }
  } both;
  EXPECT_FALSE(SaveFileSafely(path, kNew, &error, both));
  EXPECT_TRUE(error.contains("temporary file")) << error.toStdString();
  EXPECT_EQ(contentsOf(path), kOld);

  // No room for the longer contents: found before any byte changes.
  struct NoRoom : FaultyCalls {
    NoRoom() : FaultyCalls(CreateTemp, EACCES) {}
    int reserve(int, off_t) override {
      errno = ENOSPC;
      return -1;
    }
  } noRoom;
  EXPECT_FALSE(SaveFileSafely(path, kNew, &error, noRoom));
  EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << error.toStdString();
  EXPECT_EQ(contentsOf(path), kOld);

  // A device error part way is still reported, and says the file may be incomplete.
  struct BreaksOff : FaultyCalls {
    BreaksOff() : FaultyCalls(Write, EIO, 5) {}
    int createTemp(QByteArray &) override {
      errno = EPERM;
      return -1;
    }
  } breaksOff;
  EXPECT_FALSE(SaveFileSafely(path, kNew, &error, breaksOff));
  EXPECT_TRUE(error.contains("incomplete")) << error.toStdString();
}

TEST(SaveFileSafely, AFullDiskLeavesTheOldFile) {
  const SmallFileSystem fs(64);
  if (!fs.isMounted()) GTEST_SKIP() << "this process may not mount a small file system";
  const QString path = fs.path() + "PrinterList.txt";
  ASSERT_TRUE(SaveFileSafely(path, kOld));
  ASSERT_TRUE(fs.fill());
  QString error;
  EXPECT_FALSE(SaveFileSafely(path, kNew, &error));
  EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << error.toStdString();
  EXPECT_EQ(contentsOf(path), kOld);
  EXPECT_EQ(filesIn(fs.path()), QStringList({"PrinterList.txt", "filler"}));

  // Written in place (a read-only folder): the missing room is found before the file changes.
  FaultyCalls readOnlyFolder(FaultyCalls::CreateTemp, EACCES);
  EXPECT_FALSE(SaveFileSafely(path, kNew, &error, readOnlyFolder));
  EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << error.toStdString();
  EXPECT_EQ(contentsOf(path), kOld);

  fs.unfill();
  ASSERT_TRUE(SaveFileSafely(path, kNew, &error)) << error.toStdString();
  EXPECT_EQ(contentsOf(path), kNew);
}
