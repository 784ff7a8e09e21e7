#include "base/program_settings.h"

#include "base/data_files.h"
#include "base/file_save.h"
#include "base/input_file.h"

namespace {
const QString kSection = QStringLiteral("Settings");
const QString kServiceModeKey = QStringLiteral("ServiceMode");
const QString kTransferPacingKey = QStringLiteral("TransferPacing");
// Every key the file keeps, in the order it is written.
const QStringList kKeys{kServiceModeKey, kTransferPacingKey};

// The file as it is, or nothing when it is missing or no file to read (checked and bounded).
IniFile ReadSettingsFile(const QString &path) {
  const auto read = ReadInputFile(path, kLargestDataFile);
  return IniFile::parse(std::holds_alternative<QByteArray>(read) ? std::get<QByteArray>(read) : QByteArray());
}
}  // namespace

QString ProgramSettings::value(const QString &key) const { return ReadSettingsFile(path_).value(kSection, key); }

bool ProgramSettings::setValue(const QString &key, const QString &value, QString *error) const {
  const IniFile old = ReadSettingsFile(path_);
  QByteArray text = "[" + kSection.toLatin1() + "]\r\n";
  for (const QString &k : kKeys) {
    const QString v = k == key ? value : old.value(kSection, k);
    if (!v.isEmpty()) text += k.toLatin1() + "=" + v.toUtf8() + "\r\n";
  }
  return SaveFileSafely(path_, text, error);
}

bool ProgramSettings::serviceMode() const { return value(kServiceModeKey) == QLatin1String("1"); }

bool ProgramSettings::setServiceMode(bool on, QString *error) const {
  return setValue(kServiceModeKey, on ? QStringLiteral("1") : QStringLiteral("0"), error);
}

bool ProgramSettings::ackPacing() const { return value(kTransferPacingKey).compare(QLatin1String("ack"), Qt::CaseInsensitive) == 0; }

bool ProgramSettings::setAckPacing(bool on, QString *error) const {
  return setValue(kTransferPacingKey, on ? QStringLiteral("ack") : QStringLiteral("fixed"), error);
}

bool TakeServiceModeArgument(QStringList *arguments) {
  return arguments->removeAll(QString::fromLatin1(kServiceModeArgument)) > 0;
}
