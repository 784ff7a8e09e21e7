#pragma once
// The settings backup file: "key=value" lines under a head line, ended by a checksum line that
// marks the file as written by the program and not edited since. A block form keeps its block
// as hex; a variable form keeps each variable as the printer answered it ("var.density=8"). A
// value that was not read is left out and named on a "partial=" line.
#include "printer/param_block.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

inline constexpr const char *kBackupHead = "# labelctl parameter backup";
// A backup is a few kilobytes; a file much larger than the largest one is no backup.
inline constexpr qint64 kLargestBackup = 1024 * 1024;

// SHA-256 over every line but the checksum line, each ended by a line feed, as hex.
QString BackupChecksum(const QStringList &lines);

// The whole file: the head, the model, the form, the layout, the firmware version when it was
// read, `body` ("block=..." or the "var." lines), the partial lines when `notRead` names
// anything, and the checksum.
struct BackupContent {
  QString model, form, layout;
  std::optional<QString> firmware;
  QStringList body;
  QStringList notRead;  // "firmware", "var.density" ...
};
QByteArray BackupText(const BackupContent &content);

struct SettingsBackup {
  QString path;
  QMap<QString, QString> values;  // "model", "layout", "block", "var.density" ...
  bool hasChecksum = false;
  bool checksumMatches = false;
  // What was not read when the backup was saved ("firmware", "var.density"): a partial backup.
  QStringList notRead() const;
};

// The backup in `bytes` (values kept as written), or nothing when the file is no backup (its
// first line is not the head).
std::optional<SettingsBackup> ParseBackup(const QByteArray &bytes, const QString &path);

// Why a backup is restored only when the user insists, checked in this order; None when it
// comes whole and unchanged from a printer of this model.
enum class BackupDoubt { None, Partial, NoChecksum, Edited, OtherModel };
BackupDoubt DoubtAbout(const SettingsBackup &backup, const QString &model);

// The block a block-form backup holds, whole (253 bytes after the mark are taken as they are),
// or nothing when it holds none.
std::optional<ParamBlock> BackupBlock(const SettingsBackup &backup);
