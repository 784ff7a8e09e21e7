#pragma once
// The program's own small settings file, "labeltool.ini" beside the printer list in the files
// folder: what the user chose last time — whether the main window shows its service layout, and
// how the download windows pace their packets, the folder each kind of file was last chosen from. Read afresh when asked; written whole, so a crash
// never leaves it half written, and a change of one setting keeps the others.
#include <QByteArray>
#include <QString>
#include <QStringList>

// The kinds of file the windows open; each kind's chooser starts in the folder it was last opened
// in.
enum class FileKind { Fonts, Pictures, Templates, UpdateFiles, Console };

class ProgramSettings {
 public:
  explicit ProgramSettings(QString path) : path_(std::move(path)) {}
  const QString &path() const { return path_; }
  static constexpr const char *kFileName = "labeltool.ini";

  // Off unless the file says "ServiceMode=1" in section "Settings".
  bool serviceMode() const;
  // False, with the reason, when the file could not be written; the old file then stays.
  bool setServiceMode(bool on, QString *error) const;

  // Packet transfers paced by the printer's acknowledgements: only when the file says
  // "TransferPacing=ack" in section "Settings"; otherwise the fixed waits.
  bool ackPacing() const;
  bool setAckPacing(bool on, QString *error) const;

  // The folder a file chooser of that kind was last opened in; empty when none is kept.
  QString lastFolder(FileKind kind) const;
  // Keeps `folder` for that kind; a folder too long for the file is not kept (and is no error).
  bool setLastFolder(FileKind kind, const QString &folder, QString *error) const;

 private:
  QString value(const QString &key) const;
  bool setValue(const QString &key, const QString &value, QString *error) const;
  QString path_;
};

// The command-line switch "--service", taken out of `arguments` wherever it stands, so that the
// language switch is still the first argument. True when it was there.
bool TakeServiceModeArgument(QStringList *arguments);
inline constexpr const char *kServiceModeArgument = "--service";
