#pragma once
// Files the program is given to read (fonts, pictures, templates, backups, update files, command
// files, the printer list and the data files) are looked at before a byte is read: only a regular
// file of at most the size its use can take is read, and never more than that size, however the
// file changes meanwhile. A folder, a device such as /dev/zero or a FIFO is refused at once,
// without being opened for more than a look, so nothing can block or fill the memory.
#include <QByteArray>
#include <QString>
#include <optional>
#include <variant>

// Why a file was not read: the language key of the message and an untranslated detail that
// names the file and what was found ("/dev/zero: a character device").
struct InputFileProblem {
  QString key;
  QString detail;
  bool operator==(const InputFileProblem &) const = default;
};

inline const QString kErrFileNotExist = QStringLiteral("_Err_FileNotExist");
inline const QString kErrFileNotRegular = QStringLiteral("_Err_FileNotRegular");
inline const QString kErrFileTooLarge = QStringLiteral("_Err_FileTooLarge");
inline const QString kErrReadFile = QStringLiteral("_Err_ReadFile");

// Largest sizes by use. A file to go into a printer whose free storage is not asked first (user
// fonts, update files, TSPL memory files, console command files, pictures before conversion)
// is larger than any of these printers holds beyond this; the data files and the printer list
// are a few hundred kilobytes at most.
inline constexpr qint64 kLargestPrinterFile = 64LL * 1024 * 1024;
inline constexpr qint64 kLargestDataFile = 16LL * 1024 * 1024;

// Whether `path` names a regular file (a link to one counts) of at most `maxBytes` bytes that
// this process may read. Nothing is read.
std::optional<InputFileProblem> CheckInputFile(const QString &path, qint64 maxBytes);

// The whole file after the same check, read with a bound: a file that has grown past `maxBytes`
// by the time it is read is refused as too large.
std::variant<QByteArray, InputFileProblem> ReadInputFile(const QString &path, qint64 maxBytes);
