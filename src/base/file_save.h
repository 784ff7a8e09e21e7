#pragma once
// Every file the program writes goes through SaveFileSafely, so that a full disk, a crash or a
// failing device never leaves a file empty or half written.
#include <QByteArray>
#include <QString>
#include <sys/types.h>

// The system calls of a save. Each returns what the system call returns (-1 with errno set on
// failure); tests override single calls to put failures in.
class FileSystemCalls {
 public:
  virtual ~FileSystemCalls() = default;
  // Creates and opens a new file whose name is `pathTemplate` with its last six "X" replaced.
  virtual int createTemp(QByteArray &pathTemplate);
  // Opens an existing file for writing, without truncating it.
  virtual int openExisting(const QByteArray &path);
  virtual ssize_t writeAt(int fd, const char *data, size_t size, off_t offset);
  // Allocates the first `size` bytes of the file on the disk.
  virtual int reserve(int fd, off_t size);
  virtual int truncate(int fd, off_t size);
  virtual int sync(int fd);
  virtual int close(int fd);
  virtual int rename(const QByteArray &from, const QByteArray &to);
  virtual int remove(const QByteArray &path);

  static FileSystemCalls &system();
};

// Replaces the file at `path` (a symbolic link's target) with `contents`: the bytes go to a
// temporary file in the same folder, are synced to the disk, and only then take the file's name,
// keeping its permissions. When the folder itself cannot be written but the file can, the file
// is rewritten in place (see the .cpp for why that is less safe). On failure returns false and
// sets `error` to a text that names the file and the reason; the old file is then untouched
// (unless an in-place rewrite broke off part way, which the text says).
bool SaveFileSafely(const QString &path, const QByteArray &contents, QString *error = nullptr,
                    FileSystemCalls &calls = FileSystemCalls::system());
