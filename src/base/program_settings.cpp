#include "base/program_settings.h"

#include "base/data_files.h"
#include "base/file_save.h"

#include <QFile>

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
  return SaveFileSafely(path_, text, error);
}

bool TakeServiceModeArgument(QStringList *arguments) {
  return arguments->removeAll(QString::fromLatin1(kServiceModeArgument)) > 0;
}
