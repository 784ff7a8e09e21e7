/*
 * Looks at a path before opening it, then reads a regular file into memory with a running byte
 * count. CheckInputFile judges the name with stat; ReadInputFile repeats that check and applies
 * the same checkStat to the open descriptor, because the name may lead to another file by then. A
 * failure comes back as a message key with a detail that starts with the path.
 */
#include "base/input_file.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

InputFileProblem problem(const QString &key, const QString &path, const QString &what) {
  return {key, path + QStringLiteral(": ") + what};
}

// What a path that is not a regular file names.
QString kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return QStringLiteral("a folder");
  if (S_ISCHR(mode)) return QStringLiteral("a character device");
  if (S_ISBLK(mode)) return QStringLiteral("a block device");
  if (S_ISFIFO(mode)) return QStringLiteral("a FIFO (named pipe)");
  if (S_ISSOCK(mode)) return QStringLiteral("a socket");
  return QStringLiteral("not a regular file");
}

// ENOTDIR counts as missing too: in "a.txt/b" with a.txt a plain file, nothing can exist under
// that name. Other errors, such as EACCES on a folder, are read errors.
InputFileProblem statProblem(const QString &path, int err) {
  if (err == ENOENT || err == ENOTDIR) return problem(kErrFileNotExist, path, systemReason(err));
  return problem(kErrReadFile, path, systemReason(err));
}

// The type and size rules on what stat or fstat found.
std::optional<InputFileProblem> checkStat(const QString &path, const struct stat &st, qint64 maxBytes) {
  if (!S_ISREG(st.st_mode)) return problem(kErrFileNotRegular, path, kindOf(st.st_mode));
  if (static_cast<qint64>(st.st_size) > maxBytes)
    return problem(kErrFileTooLarge, path, QStringLiteral("%1 bytes, at most %2").arg(st.st_size).arg(maxBytes));
  return std::nullopt;
}

}  // namespace

std::optional<InputFileProblem> CheckInputFile(const QString &path, qint64 maxBytes) {
  if (path.isEmpty()) return InputFileProblem{kErrFileNotExist, QString()};
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  if (::stat(native.constData(), &st) != 0) return statProblem(path, errno);
  if (const auto refused = checkStat(path, st, maxBytes)) return refused;
  if (::access(native.constData(), R_OK) != 0) return problem(kErrReadFile, path, systemReason(errno));
  return std::nullopt;
}

std::variant<QByteArray, InputFileProblem> ReadInputFile(const QString &path, qint64 maxBytes) {
  if (const auto refused = CheckInputFile(path, maxBytes)) return *refused;
  // Not blocking and no controlling terminal: should the path have been swapped for a FIFO or a
  // device since the look, opening it returns at once and the second look below refuses it.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return statProblem(path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    return problem(kErrReadFile, path, systemReason(err));
  }
  if (const auto refused = checkStat(path, st, maxBytes)) {
    ::close(fd);
    return *refused;
  }
  QByteArray bytes;
  // checkStat has bounded st_size by maxBytes, so this cannot ask for more than the limit.
  bytes.reserve(static_cast<qsizetype>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal came before any byte was read, so the read is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return problem(kErrReadFile, path, systemReason(err));
    }
    if (n == 0) break;
    // Tested before appending, so the buffer never passes the limit: with maxBytes 100 and 90
    // bytes held, a read of 20 is refused while one of 10 still fits.
    if (bytes.size() + n > maxBytes) {  // grew since the look
      ::close(fd);
      return problem(kErrFileTooLarge, path, QStringLiteral("more than %1 bytes").arg(maxBytes));
    }
    bytes.append(buffer, n);
  }
  ::close(fd);
  return bytes;
}
