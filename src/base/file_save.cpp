#include "base/file_save.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The letters that replace the "XXXXXX" of a temporary file's name.
constexpr char kTempLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
}  // namespace

int FileSystemCalls::createTemp(QByteArray &pathTemplate) {
  // Not mkstemp: that creates the file with mode 0600, and a new file should get the usual
  // mode of the user's files (0666 less the umask).
  const qsizetype at = pathTemplate.size() - 6;
  if (at < 0 || !pathTemplate.endsWith("XXXXXX")) {
    errno = EINVAL;
    return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (qsizetype i = at; i < pathTemplate.size(); ++i)
      pathTemplate[i] = kTempLetters[QRandomGenerator::global()->bounded(int(sizeof(kTempLetters) - 1))];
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
uid_t FileSystemCalls::currentUser() { return ::geteuid(); }

void FileSystemCalls::syncFolder(const QByteArray &folder) {
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

FileSystemCalls &FileSystemCalls::system() {
  static FileSystemCalls calls;
  return calls;
}

namespace {
class ScratchFileCalls final : public FileSystemCalls {
 public:
  int sync(int) override { return 0; }
  void syncFolder(const QByteArray &) override {}
};
}  // namespace

FileSystemCalls &FileSystemCalls::scratch() {
  static ScratchFileCalls calls;
  return calls;
}

namespace {

QString reason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool fail(QString *error, const QString &text) {
  if (error) *error = text;
  return false;
}

// Writes every byte of `data` at `offset`; false with errno set when any did not get written.
bool writeAt(FileSystemCalls &calls, int fd, const char *data, qint64 length, qint64 offset) {
  qint64 done = 0;
  while (done < length) {
    const ssize_t n = calls.writeAt(fd, data + done, static_cast<size_t>(length - done), static_cast<off_t>(offset + done));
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

// The new contents of a save: how many bytes, and how they get into an open file from offset 0
// (false with errno set when any did not get written).
struct NewContents {
  qint64 size = 0;
  std::function<bool(FileSystemCalls &calls, int fd)> write;
};

NewContents wholeContents(const QByteArray &contents) {
  return {contents.size(),
          [&contents](FileSystemCalls &calls, int fd) { return writeAt(calls, fd, contents.constData(), contents.size(), 0); }};
}

NewContents contentsInPieces(qint64 size, const FilePieces &pieces) {
  return {size, [size, &pieces](FileSystemCalls &calls, int fd) {
            qint64 offset = 0;
            int writeError = 0;
            const bool written = pieces([&](const char *data, qint64 length) {
              if (length < 0 || length > size - offset) return false;
              if (!writeAt(calls, fd, data, length, offset)) {
                writeError = errno;
                return false;
              }
              offset += length;
              return true;
            });
            if (written && offset == size) return true;
            errno = writeError ? writeError : EINVAL;  // else the pieces did not add up to the size
            return false;
          }};
}

// The fallback for a folder that cannot take a temporary file while the file itself may be
// written (a read-only data folder holding a writable list). Less safe than replacing: a crash
// or a device error while the bytes are being written leaves a mix of old and new contents.
// Reserving the whole new size first means a full disk is found before any byte changes.
bool rewriteInPlace(FileSystemCalls &calls, const QByteArray &target, const NewContents &contents,
                    const QString &shownPath, QString *error) {
  const int fd = calls.openExisting(target);
  if (fd < 0) return false;  // the caller reports why the temporary file could not be made
  const off_t size = static_cast<off_t>(contents.size);
  if (size > 0 && calls.reserve(fd, size) != 0) {
    const int err = errno;
    calls.close(fd);
    return fail(error, QStringLiteral("Could not write %1: %2").arg(shownPath, reason(err)));
  }
  if (!contents.write(calls, fd) || calls.truncate(fd, size) != 0 || calls.sync(fd) != 0) {
    const int err = errno;
    calls.close(fd);
    return fail(error, QStringLiteral("Could not write %1 (it may now be incomplete): %2").arg(shownPath, reason(err)));
  }
  if (calls.close(fd) != 0)
    return fail(error, QStringLiteral("Could not write %1 (it may now be incomplete): %2").arg(shownPath, reason(errno)));
  return true;
}

// Whether `name` is a temporary file of a save of `fileName`: "." + fileName + "." + six letters.
bool isTempOf(const QByteArray &name, const QByteArray &fileName) {
  const QByteArray head = "." + fileName + ".";
  if (name.size() != head.size() + 6 || !name.startsWith(head)) return false;
  for (qsizetype i = head.size(); i < name.size(); ++i)
    if (name[i] == '\0' || !std::strchr(kTempLetters, name[i])) return false;
  return true;
}

// Every save holds an exclusive lock on its temporary file until the file has taken its name, so
// a temporary file of ours that can be locked was left by a save that was killed: it goes.
void removeStaleTemps(FileSystemCalls &calls, const QByteArray &folder, const QByteArray &fileName) {
  DIR *dir = ::opendir(folder.constData());
  if (!dir) return;
  const uid_t me = calls.currentUser();
  while (const dirent *entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (!isTempOf(name, fileName)) continue;
    const QByteArray path = folder + "/" + name;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      calls.remove(path);
    ::close(fd);
  }
  ::closedir(dir);
}

// The lock a save holds on its temporary file (a descriptor of its own, so that closing the
// written descriptor keeps it). -1 when no lock could be taken: the save goes on without one.
// kTempGone when another save's cleanup removed the file in the moment before the lock.
constexpr int kTempGone = -2;
int lockTemp(int fd, const QByteArray &temp) {
  const int lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (lock < 0) return -1;
  struct stat opened {}, named {};
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0 || ::fstat(lock, &opened) != 0 || ::stat(temp.constData(), &named) != 0 ||
      opened.st_ino != named.st_ino || opened.st_dev != named.st_dev) {
    ::close(lock);
    return kTempGone;
  }
  return lock;
}

void unlock(int lock) {
  if (lock >= 0) ::close(lock);
}

// What stands at `path` before a save: the file to replace (a symbolic link's target), or the
// reason nothing may be written there.
struct SaveTarget {
  QString path;
  bool exists = false;
  struct stat st {};
  QString refusal;
};

SaveTarget targetOf(const QString &path) {
  SaveTarget t;
  t.path = path;
  const QByteArray native = QFile::encodeName(path);
  struct stat link {};
  if (::lstat(native.constData(), &link) != 0) return t;  // nothing there yet (or unreachable: the save says why)
  if (::stat(native.constData(), &t.st) != 0) {
    const int err = errno;
    if (err == ELOOP) t.refusal = QStringLiteral("%1 is a loop of symbolic links; nothing was written").arg(path);
    else if (S_ISLNK(link.st_mode) && err == ENOENT)
      t.refusal = QStringLiteral("%1 is a symbolic link to %2, which does not exist; nothing was written")
                      .arg(path, QFileInfo(path).symLinkTarget());
    else t.refusal = QStringLiteral("Could not write %1: %2").arg(path, reason(err));
    return t;
  }
  t.exists = true;
  if (!S_ISREG(t.st.st_mode)) {
    t.refusal = QStringLiteral("%1 is not a regular file; nothing was written").arg(path);
    return t;
  }
  if (S_ISLNK(link.st_mode)) t.path = QFileInfo(path).canonicalFilePath();  // the link keeps pointing at the file
  return t;
}


bool saveFile(const QString &path, const NewContents &contents, QString *error, FileSystemCalls &calls) {
  const SaveTarget t = targetOf(path);
  if (!t.refusal.isEmpty()) return fail(error, t.refusal);
  const QByteArray target = QFile::encodeName(t.path);
  const QByteArray folder = QFile::encodeName(QFileInfo(t.path).absolutePath());
  const QByteArray fileName = QFile::encodeName(QFileInfo(t.path).fileName());

  // A rename would give another user's file to this user: that file is only ever rewritten in
  // place, and only when this user may write it.
  if (t.exists && t.st.st_uid != calls.currentUser()) {
    QString inPlaceError;
    if (rewriteInPlace(calls, target, contents, path, &inPlaceError)) return true;
    if (!inPlaceError.isEmpty()) return fail(error, inPlaceError);
    return fail(error, QStringLiteral("%1 belongs to another user and may not be written by this one: %2; it was left as it is")
                           .arg(path, reason(errno)));
  }

  removeStaleTemps(calls, folder, fileName);
  QByteArray temp;
  int fd = -1;
  int lock = -1;
  for (int attempt = 0; attempt < 3; ++attempt) {
    temp = folder + "/." + fileName + ".XXXXXX";
    fd = calls.createTemp(temp);
    if (fd < 0) break;
    lock = lockTemp(fd, temp);
    if (lock != kTempGone) break;
    calls.close(fd);
    fd = -1;
    errno = EEXIST;
  }
  if (fd < 0) {
    const int err = errno;
    if (t.exists && (err == EACCES || err == EPERM)) {
      QString inPlaceError;
      if (rewriteInPlace(calls, target, contents, path, &inPlaceError)) return true;
      if (!inPlaceError.isEmpty()) return fail(error, inPlaceError);
    }
    return fail(error, QStringLiteral("Could not create a temporary file beside %1: %2").arg(path, reason(err)));
  }
  const auto abandon = [&](int err, bool open) {
    if (open) calls.close(fd);
    calls.remove(temp);
    unlock(lock);
    return fail(error, QStringLiteral("Could not write %1: %2").arg(path, reason(err)));
  };
  if (!contents.write(calls, fd) || calls.sync(fd) != 0) return abandon(errno, true);
  if (t.exists) ::fchmod(fd, t.st.st_mode & 07777);  // keeps the file's permissions; not worth failing for
  if (calls.close(fd) != 0) return abandon(errno, false);
  if (calls.rename(temp, target) != 0) {
    const int err = errno;
    calls.remove(temp);
    unlock(lock);
    return fail(error, QStringLiteral("Could not replace %1: %2").arg(path, reason(err)));
  }
  unlock(lock);
  // Makes the rename itself durable. Best effort: the file already has its new contents under its
  // name, so a failure here is no reason to tell the user the old file is still there.
  calls.syncFolder(folder);
  return true;
}

}  // namespace

bool SaveFileSafely(const QString &path, const QByteArray &contents, QString *error, FileSystemCalls &calls) {
  return saveFile(path, wholeContents(contents), error, calls);
}

bool SaveFileSafely(const QString &path, qint64 size, const FilePieces &pieces, QString *error, FileSystemCalls &calls) {
  return saveFile(path, contentsInPieces(size, pieces), error, calls);
}
