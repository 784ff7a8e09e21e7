#pragma once
// Every file the program writes goes through SaveFileSafely, so that a full disk, a crash or a
// failing device never leaves a file empty or half written.
#include <QByteArray>
#include <QString>
#include <functional>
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
  // Makes a rename in `folder` durable (best effort: its result is not looked at).
  virtual void syncFolder(const QByteArray &folder);
  virtual int close(int fd);
  virtual int rename(const QByteArray &from, const QByteArray &to);
  virtual int remove(const QByteArray &path);
  // The user the files are written for (the effective user id).
  virtual uid_t currentUser();

  static FileSystemCalls &system();
  // For scratch files, which are made again whenever they are needed (a converted picture): the
  // same temporary file and rename, so a half-written file never takes the name and a full disk
  // is still found, but nothing waits for the bytes to reach the disk.
  static FileSystemCalls &scratch();
};

// Replaces the file at `path` (a symbolic link's target) with `contents`: the bytes go to a
// temporary file in the same folder, are synced to the disk, and only then take the file's name,
// keeping its permissions. When the folder itself cannot be written but the file can, the file
// is rewritten in place (see the .cpp for why that is less safe); so is a file of another user,
// which a rename would turn into the writer's own. On failure returns false and sets `error` to
// a text that names the file and the reason; the old file is then untouched (unless an in-place
// rewrite broke off part way, which the text says).
// Refused and reported, nothing written: a symbolic link to nothing or a loop of links (a new
// file would take the link's place), a path that is not a regular file, and a file of another
// user that this user may not write.
// Temporary files that earlier saves of the same file left behind when they were killed are
// removed first; one that a running save still holds is left alone.
bool SaveFileSafely(const QString &path, const QByteArray &contents, QString *error = nullptr,
                    FileSystemCalls &calls = FileSystemCalls::system());

// The bytes of a file made piece by piece: hands each next piece to `put`, in order, and stops
// with false as soon as `put` returns false.
using PutPiece = std::function<bool(const char *data, qint64 length)>;
using FilePieces = std::function<bool(const PutPiece &put)>;

// As above, for a file of `size` bytes made piece by piece, so that a large file is never held
// whole in memory. Pieces that add up to more or less than `size` fail the save.
bool SaveFileSafely(const QString &path, qint64 size, const FilePieces &pieces, QString *error = nullptr,
                    FileSystemCalls &calls = FileSystemCalls::system());
