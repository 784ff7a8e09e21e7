#include "base/program_settings.h"

#include "base/data_files.h"
#include "base/file_save.h"

#include <QFile>

namespace {
const QString kSection = QStringLiteral("Settings");
const QString kServiceModeKey = QStringLiteral("ServiceMode");
const QString kTransferPacingKey = QStringLiteral("TransferPacing");
// Every key the file keeps, in the order it is written.
const QStringList kKeys{kServiceModeKey, kTransferPacingKey};
}  // namespace

QString ProgramSettings::value(const QString &key) const {
  QFile f(path_);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return IniFile::parse(f.readAll()).value(kSection, key);
}

bool ProgramSettings::setValue(const QString &key, const QString &value, QString *error) const {
  QFile f(path_);
  const IniFile old = f.open(QIODevice::ReadOnly) ? IniFile::parse(f.readAll()) : IniFile::parse({});
  f.close();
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
