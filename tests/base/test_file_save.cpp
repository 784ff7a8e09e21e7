#include "base/file_save.h"
#include "small_file_system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A file made piece by piece is the pieces in order; pieces that do not add up to the size, a
// producer that gives up, or a write that fails between pieces leave the old file and no
// temporary file, for synced and scratch saves alike.
TEST(SaveFileSafely, PieceByPieceSavesAreWholeOrNothing) {
  const auto inPieces = [](const QByteArray &all, qsizetype pieceSize, bool giveUpAtEnd = false) {
    return [=](const PutPiece &put) {
      for (qsizetype at = 0; at < all.size(); at += pieceSize)
        if (!put(all.constData() + at, std::min(pieceSize, all.size() - at))) return false;
      return !giveUpAtEnd;
    };
  };
  for (FileSystemCalls *calls : {&FileSystemCalls::system(), &FileSystemCalls::scratch()}) {
    QTemporaryDir dir;
    const QString path = dir.filePath("CBT.bmp");
    ASSERT_TRUE(SaveFileSafely(path, kOld));
    QString error;
    ASSERT_TRUE(SaveFileSafely(path, kNew.size(), inPieces(kNew, 1000), &error, *calls)) << error.toStdString();
    EXPECT_EQ(contentsOf(path), kNew);
    ASSERT_TRUE(SaveFileSafely(path, kOld));

    EXPECT_FALSE(SaveFileSafely(path, kNew.size() + 1, inPieces(kNew, 1000), &error, *calls));  // too few bytes
    EXPECT_FALSE(SaveFileSafely(path, kNew.size() - 1, inPieces(kNew, 1000), &error, *calls));  // too many
    EXPECT_FALSE(SaveFileSafely(path, kNew.size(), inPieces(kNew, 1000, true), &error, *calls));  // gave up
    EXPECT_EQ(contentsOf(path), kOld);
    EXPECT_EQ(filesIn(dir.path()), QStringList({"CBT.bmp"}));
  }
  QTemporaryDir dir;
  const QString path = dir.filePath("CBT.bmp");
  ASSERT_TRUE(SaveFileSafely(path, kOld));
  FaultyCalls fullAfterAPiece(FaultyCalls::Write, ENOSPC, 1000);
  QString error;
  EXPECT_FALSE(SaveFileSafely(path, kNew.size(), inPieces(kNew, 1000), &error, fullAfterAPiece));
  EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << error.toStdString();
  EXPECT_EQ(contentsOf(path), kOld);
  EXPECT_EQ(filesIn(dir.path()), QStringList({"CBT.bmp"}));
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

  // A scratch save, which does not wait for the disk, still finds that the disk is full.
  EXPECT_FALSE(SaveFileSafely(path, kNew, &error, FileSystemCalls::scratch()));
  EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << error.toStdString();
  EXPECT_EQ(contentsOf(path), kOld);
  EXPECT_EQ(filesIn(fs.path()), QStringList({"PrinterList.txt", "filler"}));

  fs.unfill();
  ASSERT_TRUE(SaveFileSafely(path, kNew, &error)) << error.toStdString();
  EXPECT_EQ(contentsOf(path), kNew);
}

// A save that was killed left its temporary file; the next save of the same file removes such
// files, but not one that a running save holds, nor files that are not its own.
TEST(SaveFileSafely, TheNextSaveRemovesTheTemporaryFilesOfKilledSaves) {
  QTemporaryDir dir;
  const QString path = dir.filePath("PrinterList.txt");
  ASSERT_TRUE(SaveFileSafely(path, kOld));
  const QStringList left = {".PrinterList.txt.aB3xY9", ".PrinterList.txt.Qq0000"};
  const QStringList others = {".PrinterList.txt.short", ".Other.txt.abcdef", "PrinterList.txt.abcdef"};
  for (const QString &name : left + others + QStringList{".PrinterList.txt.runnin"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("half");
  }
  // A save still running holds a lock on its temporary file.
  const int running = ::open(QFile::encodeName(dir.filePath(".PrinterList.txt.runnin")).constData(), O_RDONLY);
  ASSERT_GE(running, 0);
  ASSERT_EQ(::flock(running, LOCK_EX), 0);
  QString error;
  ASSERT_TRUE(SaveFileSafely(path, kNew, &error)) << error.toStdString();
  ::close(running);
  QStringList expected = others + QStringList{".PrinterList.txt.runnin", "PrinterList.txt"};
  expected.sort();
  EXPECT_EQ(filesIn(dir.path()), expected);
  EXPECT_EQ(contentsOf(path), kNew);
}

// What stands at the path is not replaced when it is not the file to save: a link to nothing, a
// loop of links or something that is no regular file is reported and stays as it is.
TEST(SaveFileSafely, ALinkToNothingALoopOrAFolderIsReportedNotReplaced) {
  QTemporaryDir dir;
  const QString dangling = dir.filePath("dangling.txt"), loop = dir.filePath("loop.txt"), folder = dir.filePath("folder");
  ASSERT_TRUE(QFile::link(dir.filePath("nowhere/PrinterList.txt"), dangling));
  ASSERT_TRUE(QFile::link(loop, loop));
  ASSERT_TRUE(QDir().mkdir(folder));
  struct Case {
    QString path;
    const char *says;
  };
  const Case cases[] = {{dangling, "which does not exist"}, {loop, "loop of symbolic links"}, {folder, "not a regular file"}};
  for (const Case &c : cases) {
    QString error;
    EXPECT_FALSE(SaveFileSafely(c.path, kNew, &error)) << c.path.toStdString();
    EXPECT_TRUE(error.contains(c.path) && error.contains(QLatin1String(c.says))) << error.toStdString();
  }
  EXPECT_TRUE(QFileInfo(dangling).isSymLink());
  EXPECT_TRUE(QFileInfo(loop).isSymLink());
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_EQ(filesIn(dir.path()), QStringList({"dangling.txt", "folder", "loop.txt"}));
}

// A rename would make another user's list this user's own copy: it is written in place when this
// user may write it, else reported and left as it is.
TEST(SaveFileSafely, AnotherUsersFileIsNeverReplacedByOurOwnCopy) {
  QTemporaryDir dir;
  const QString path = dir.filePath("PrinterList.txt");
  ASSERT_TRUE(SaveFileSafely(path, kOld));
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
  struct AnotherUser : FileSystemCalls {
    uid_t user;
    int renames = 0;
    explicit AnotherUser(uid_t u) : user(u) {}
    uid_t currentUser() override { return user; }
    int rename(const QByteArray &from, const QByteArray &to) override {
      ++renames;
      return FileSystemCalls::rename(from, to);
    }
  } other(before.st_uid + 1);
  QString error;
  ASSERT_TRUE(SaveFileSafely(path, kNew, &error, other)) << error.toStdString();
  EXPECT_EQ(other.renames, 0);
  EXPECT_EQ(contentsOf(path), kNew);
  struct stat after {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, rewritten

  struct MayNotWrite : AnotherUser {
    using AnotherUser::AnotherUser;
    int openExisting(const QByteArray &) override {
      errno = EACCES;
      return -1;
    }
  } readOnly(before.st_uid + 1);
  EXPECT_FALSE(SaveFileSafely(path, kOld, &error, readOnly));
  EXPECT_TRUE(error.contains("belongs to another user")) << error.toStdString();
  EXPECT_EQ(readOnly.renames, 0);
  EXPECT_EQ(contentsOf(path), kNew);
  EXPECT_EQ(filesIn(dir.path()), QStringList({"PrinterList.txt"}));
}
