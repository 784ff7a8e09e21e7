/*
 * Turns printer settings into a checksummed key=value text and back, and judges how far a parsed
 * backup can be relied on. ParseBackup accepts partial or edited files and only records what it
 * found; DoubtAbout then names the first doubt, and BackupBlock checks the block on its own.
 * Writing and parsing share BackupChecksum, so changing how it joins lines makes existing backups
 * count as edited.
 */
#include "settings/settings_backup.h"

#include <QCryptographicHash>
#include <algorithm>

namespace {
constexpr const char *kPartialNote = "# partial backup: these were not read and are not in it; restore it only with --force";
}  // namespace

QString BackupChecksum(const QStringList &lines) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const QString &line : lines)
    if (!line.startsWith(QLatin1String("checksum="))) hash.addData((line + "\n").toUtf8());
  return QString::fromLatin1(hash.result().toHex());
}

QByteArray BackupText(const BackupContent &content) {
  QStringList lines = {QString::fromLatin1(kBackupHead), "model=" + content.model, "form=" + content.form,
                       "layout=" + content.layout};
  if (content.firmware) lines << "firmware=" + *content.firmware;
  lines += content.body;
  if (!content.notRead.isEmpty()) lines << QString::fromLatin1(kPartialNote) << "partial=" + content.notRead.join(", ");
  lines << "checksum=" + BackupChecksum(lines);
  return (lines.join('\n') + '\n').toUtf8();
}

QStringList SettingsBackup::notRead() const {
  return values.contains("partial") ? values.value("partial").split(", ", Qt::SkipEmptyParts) : QStringList();
}

std::optional<SettingsBackup> ParseBackup(const QByteArray &bytes, const QString &path) {
  QStringList lines;
  for (QByteArray line : bytes.split('\n')) {
    // Dropping carriage returns and blank lines lets a file whose line ends were converted to CRLF
    // still match its checksum.
    if (line.endsWith('\r')) line.chop(1);
    if (!line.isEmpty()) lines << QString::fromUtf8(line);
  }
  if (lines.value(0) != QLatin1String(kBackupHead)) return std::nullopt;
  SettingsBackup backup;
  backup.path = path;
  for (const QString &l : lines) {
    if (l.startsWith('#') || !l.contains('=')) continue;
    // Splits at the first equals sign only, so "var.bt_name=a=b" keeps "a=b"; a repeated key keeps
    // its last value.
    backup.values.insert(l.section('=', 0, 0).trimmed(), l.section('=', 1));  // values kept as written
  }
  backup.hasChecksum = backup.values.contains("checksum");
  backup.checksumMatches = backup.hasChecksum && backup.values.value("checksum") == BackupChecksum(lines);
  return backup;
}

BackupDoubt DoubtAbout(const SettingsBackup &backup, const QString &model) {
  if (!backup.notRead().isEmpty()) return BackupDoubt::Partial;
  if (!backup.hasChecksum) return BackupDoubt::NoChecksum;
  if (!backup.checksumMatches) return BackupDoubt::Edited;
  if (backup.values.value("model") != model) return BackupDoubt::OtherModel;
  return BackupDoubt::None;
}

std::optional<ParamBlock> BackupBlock(const SettingsBackup &backup) {
  const QByteArray bytes = QByteArray::fromHex(backup.values.value("block").toLatin1());
  // A missing block decodes to no bytes; the size test comes first so that bytes[0] is not read in
  // that case.
  if (bytes.size() != kParamBlockSize || uint8_t(bytes[0]) != kParamBlockMark) return std::nullopt;
  ParamBlock block{};
  std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char *>(block.data()));
  return block;
}
