#include "app/program_settings.h"

#include "app/data_files.h"

#include <QFile>
#include <QSaveFile>

namespace {
const QString kSection = QStringLiteral("Settings");
const QString kServiceModeKey = QStringLiteral("ServiceMode");
}  // namespace

bool ProgramSettings::serviceMode() const {
  QFile f(path_);
  if (!f.open(QIODevice::ReadOnly)) return false;
  return IniFile::parse(f.readAll()).value(kSection, kServiceModeKey) == QLatin1String("1");
}

bool ProgramSettings::setServiceMode(bool on, QString *error) const {
  const QByteArray text = "[" + kSection.toLatin1() + "]\r\n" + kServiceModeKey.toLatin1() + "=" + (on ? "1" : "0") +
                          "\r\n";
  return SaveFileAtomically(path_, text, error);
}

bool TakeServiceModeArgument(QStringList *arguments) {
  return arguments->removeAll(QString::fromLatin1(kServiceModeArgument)) > 0;
}

bool SaveFileAtomically(const QString &path, const QByteArray &bytes, QString *error) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush() || !f.commit()) {
    if (error) *error = path + ": " + f.errorString();
    return false;
  }
  return true;
}
