#pragma once
// The program's own small settings file, "labeltool.ini" beside the printer list in the files
// folder: what the user chose last time, today whether the main window shows its service
// layout. Read afresh when asked; written whole, so a crash never leaves it half written.
#include <QByteArray>
#include <QString>
#include <QStringList>

class ProgramSettings {
 public:
  explicit ProgramSettings(QString path) : path_(std::move(path)) {}
  const QString &path() const { return path_; }
  static constexpr const char *kFileName = "labeltool.ini";

  // Off unless the file says "ServiceMode=1" in section "Settings".
  bool serviceMode() const;
  // False, with the reason, when the file could not be written; the old file then stays.
  bool setServiceMode(bool on, QString *error) const;

 private:
  QString path_;
};

// The command-line switch "--service", taken out of `arguments` wherever it stands, so that the
// language switch is still the first argument. True when it was there.
bool TakeServiceModeArgument(QStringList *arguments);
inline constexpr const char *kServiceModeArgument = "--service";
