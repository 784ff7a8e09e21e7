/*
 * Keeps the service-mode switch in a small ini file and takes its command-line form out of the
 * argument list.
 */
#include "app/program_settings.h"

#include "app/data_files.h"
#include "app/file_save.h"
#include "app/input_file.h"

namespace {
const QString kSection = QStringLiteral("Settings");
const QString kServiceModeKey = QStringLiteral("ServiceMode");
}  // namespace

// A file that cannot be read counts as off, as does any value but "1".
bool ProgramSettings::serviceMode() const {
  const auto read = ReadInputFile(path_, kLargestDataFile);
  if (!std::holds_alternative<QByteArray>(read)) return false;
  return IniFile::parse(std::get<QByteArray>(read)).value(kSection, kServiceModeKey) == QLatin1String("1");
}

bool ProgramSettings::setServiceMode(bool on, QString *error) const {
  const QByteArray text = "[" + kSection.toLatin1() + "]\r\n" + kServiceModeKey.toLatin1() + "=" + (on ? "1" : "0") +
                          "\r\n";
  return SaveFileSafely(path_, text, error);
}

// Removes every occurrence, so code reading the list afterwards no longer meets the switch.
bool TakeServiceModeArgument(QStringList *arguments) {
  return arguments->removeAll(QString::fromLatin1(kServiceModeArgument)) > 0;
}
