#include "base/file_save.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int FileSystemCalls::createTemp(QByteArray &pathTemplate) {
  // Not mkstemp: that creates the file with mode 0600, and a new file should get the usual
  // mode of the user's files (0666 less the umask).
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const qsizetype at = pathTemplate.size() - 6;
  if (at < 0 || !pathTemplate.endsWith("XXXXXX")) {
    errno = EINVAL;
    return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (qsizetype i = at; i < pathTemplate.size(); ++i)
      pathTemplate[i] = letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
    const int fd = ::open(pathTemplate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int FileSystemCalls::openExisting(const QByteArray &path) { return ::open(path.constData(), O_WRONLY | O_CLOEXEC); }

ssize_t FileSystemCalls::writeAt(int fd, const char *data, size_t size, off_t offset) {
  return ::pwrite(fd, data, size, offset);
}

int FileSystemCalls::reserve(int fd, off_t size) {
  const int r = ::posix_fallocate(fd, 0, size);  // returns the error number itself
  if (r == 0) return 0;
  errno = r;
  return -1;
}

int FileSystemCalls::truncate(int fd, off_t size) { return ::ftruncate(fd, size); }
int FileSystemCalls::sync(int fd) { return ::fsync(fd); }
int FileSystemCalls::close(int fd) { return ::close(fd); }
int FileSystemCalls::rename(const QByteArray &from, const QByteArray &to) {
  return ::rename(from.constData(), to.constData());
}
int FileSystemCalls::remove(const QByteArray &path) { return ::unlink(path.constData()); }

FileSystemCalls &FileSystemCalls::system() {
  static FileSystemCalls calls;
  return calls;
}

namespace {

QString reason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool fail(QString *error, const QString &text) {
  if (error) *error = text;
  return false;
}

// Writes every byte from offset 0; false with errno set when any did not get written.
bool writeAll(FileSystemCalls &calls, int fd, const QByteArray &contents) {
  qsizetype done = 0;
  while (done < contents.size()) {
    const ssize_t n = calls.writeAt(fd, contents.constData() + done, static_cast<size_t>(contents.size() - done),
                                    static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {  // no progress and no error: the device took nothing more
      errno = ENOSPC;
      return false;
    }
    done += n;
  }
  return true;
}

// Makes the rename itself durable. Best effort: the file already has its new contents under its
// name, so a failure here is no reason to tell the user the old file is still there.
void syncFolder(const QByteArray &folder) {
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The fallback for a folder that cannot take a temporary file while the file itself may be
// written (a read-only data folder holding a writable list). Less safe than replacing: a crash
// or a device error while the bytes are being written leaves a mix of old and new contents.
// Reserving the whole new size first means a full disk is found before any byte changes.
bool rewriteInPlace(FileSystemCalls &calls, const QByteArray &target, const QByteArray &contents,
                    const QString &shownPath, QString *error) {
  const int fd = calls.openExisting(target);
  if (fd < 0) return false;  // the caller reports why the temporary file could not be made
  const off_t size = static_cast<off_t>(contents.size());
  if (size > 0 && calls.reserve(fd, size) != 0) {
    const int err = errno;
    calls.close(fd);
    return fail(error, QStringLiteral("Could not write %1: %2").arg(shownPath, reason(err)));
  }
  if (!writeAll(calls, fd, contents) || calls.truncate(fd, size) != 0 || calls.sync(fd) != 0) {
    const int err = errno;
    calls.close(fd);
    return fail(error, QStringLiteral("Could not write %1 (it may now be incomplete): %2").arg(shownPath, reason(err)));
  }
  if (calls.close(fd) != 0)
    return fail(error, QStringLiteral("Could not write %1 (it may now be incomplete): %2").arg(shownPath, reason(errno)));
  return true;
}

}  // namespace

bool SaveFileSafely(const QString &path, const QByteArray &contents, QString *error, FileSystemCalls &calls) {
  // A link keeps pointing at the list: the link's target is replaced, not the link.
  const QFileInfo info(path);
  const QString targetPath = info.isSymLink() && info.exists() ? info.canonicalFilePath() : path;
  const QByteArray target = QFile::encodeName(targetPath);
  const QByteArray folder = QFile::encodeName(QFileInfo(targetPath).absolutePath());
  struct stat old {};
  const bool existed = ::stat(target.constData(), &old) == 0;

  QByteArray temp = folder + "/." + QFile::encodeName(QFileInfo(targetPath).fileName()) + ".XXXXXX";
  const int fd = calls.createTemp(temp);
  if (fd < 0) {
    const int err = errno;
    if (existed && (err == EACCES || err == EPERM)) {
      QString inPlaceError;
      if (rewriteInPlace(calls, target, contents, path, &inPlaceError)) return true;
      if (!inPlaceError.isEmpty()) return fail(error, inPlaceError);
    }
    return fail(error, QStringLiteral("Could not create a temporary file beside %1: %2").arg(path, reason(err)));
  }
  const auto abandon = [&](int err, bool open) {
    if (open) calls.close(fd);
    calls.remove(temp);
    return fail(error, QStringLiteral("Could not write %1: %2").arg(path, reason(err)));
  };
  if (!writeAll(calls, fd, contents) || calls.sync(fd) != 0) return abandon(errno, true);
  if (existed) ::fchmod(fd, old.st_mode & 07777);  // keeps the file's permissions; not worth failing for
  if (calls.close(fd) != 0) return abandon(errno, false);
  if (calls.rename(temp, target) != 0) {
    const int err = errno;
    calls.remove(temp);
    return fail(error, QStringLiteral("Could not replace %1: %2").arg(path, reason(err)));
  }
  syncFolder(folder);
  return true;
}
