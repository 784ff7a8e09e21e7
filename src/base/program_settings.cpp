/*
 * Keeps the program's settings, the last used folders and the console snippets in one ini file,
 * which is read afresh for each query and rewritten whole for each change. Since WriteSettingsFile
 * writes only what it is handed, setValue and SetConsoleSnippets first read the file and pass on
 * the part they do not change. Folders and snippets are encoded on the way in and decoded on the
 * way out, so both directions must change together.
 */
#include "base/program_settings.h"
#include "base/console_snippets.h"

#include "base/data_files.h"
#include "base/file_save.h"
#include "base/input_file.h"

#include <QHash>
#include <algorithm>

namespace {
const QString kSection = QStringLiteral("Settings");
const QString kServiceModeKey = QStringLiteral("ServiceMode");
const QString kTransferPacingKey = QStringLiteral("TransferPacing");
// Folders are percent-encoded UTF-8: any name a folder may have stays on its line.
QString FolderKey(FileKind kind) {
  switch (kind) {
    case FileKind::Fonts: return QStringLiteral("FolderFonts");
    case FileKind::Pictures: return QStringLiteral("FolderPictures");
    case FileKind::Templates: return QStringLiteral("FolderTemplates");
    case FileKind::UpdateFiles: return QStringLiteral("FolderUpdateFiles");
    case FileKind::Console: return QStringLiteral("FolderConsole");
  }
  return {};
}
// Every key the file keeps, in the order it is written.
const QStringList kKeys{kServiceModeKey,
                        kTransferPacingKey,
                        FolderKey(FileKind::Fonts),
                        FolderKey(FileKind::Pictures),
                        FolderKey(FileKind::Templates),
                        FolderKey(FileKind::UpdateFiles),
                        FolderKey(FileKind::Console)};
const QString kSnippetSection = QStringLiteral("ConsoleSnippets");
constexpr int kMostSnippets = 1000;

// A value of the file is one line: a snippet's name is percent-encoded, its text (line breaks,
// leading blanks and all) base64, both of UTF-8.
QByteArray EncodedName(const QString &name) { return name.toUtf8().toPercentEncoding(" "); }
QByteArray EncodedText(const QString &text) { return text.toUtf8().toBase64(); }

// The file as it is, or nothing when it is missing or no file to read (checked and bounded).
IniFile ReadSettingsFile(const QString &path) {
  const auto read = ReadInputFile(path, kLargestDataFile);
  // A file that is missing or refused is parsed as empty bytes, so callers need no failure path of
  // their own.
  return IniFile::parse(std::holds_alternative<QByteArray>(read) ? std::get<QByteArray>(read) : QByteArray());
}
// The snippets a file holds; a pair that does not decode is skipped, never shown half.
QList<ConsoleSnippet> SnippetsOf(const IniFile &file) {
  QList<ConsoleSnippet> snippets;
  // A Count that is missing or not a number gives 0, and a huge one is cut to the cap, so a
  // damaged file cannot keep the loop running.
  const int count = std::min(file.value(kSnippetSection, "Count").toInt(), kMostSnippets);
  for (int i = 1; i <= count; ++i) {
    const QString name =
        QString::fromUtf8(QByteArray::fromPercentEncoding(file.value(kSnippetSection, QString("Name%1").arg(i)).toLatin1()));
    // With this option a bad character makes the result test false; by default it would be skipped
    // and a garbled text returned.
    const auto text = QByteArray::fromBase64Encoding(file.value(kSnippetSection, QString("Text%1").arg(i)).toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (name.trimmed().isEmpty() || !text) continue;
    snippets.append({name, QString::fromUtf8(*text)});
  }
  return snippets;
}

// The whole file: `settings` for the keys of section "Settings", then the snippets.
bool WriteSettingsFile(const QString &path, const QHash<QString, QString> &settings,
                       const QList<ConsoleSnippet> &snippets, QString *error) {
  QByteArray text = "[" + kSection.toLatin1() + "]\r\n";
  // Only keys listed in kKeys reach the file, so a new setting has to be added there or it is lost
  // at the next save. An empty value writes no line, which is how a setting is removed.
  for (const QString &k : kKeys) {
    const QString v = settings.value(k);
    if (!v.isEmpty()) text += k.toLatin1() + "=" + v.toUtf8() + "\r\n";
  }
  if (!snippets.isEmpty()) {
    text += "[" + kSnippetSection.toLatin1() + "]\r\nCount=" + QByteArray::number(snippets.size()) + "\r\n";
    for (qsizetype i = 0; i < snippets.size(); ++i) {
      // Numbered from 1, as SnippetsOf counts when it reads the pairs back.
      const QByteArray n = QByteArray::number(i + 1);
      text += "Name" + n + "=" + EncodedName(snippets[i].name) + "\r\n";
      text += "Text" + n + "=" + EncodedText(snippets[i].text) + "\r\n";
    }
  }
  return SaveFileSafely(path, text, error);
}
}  // namespace

QString ProgramSettings::value(const QString &key) const { return ReadSettingsFile(path_).value(kSection, key); }

bool ProgramSettings::setValue(const QString &key, const QString &value, QString *error) const {
  const IniFile old = ReadSettingsFile(path_);
  QHash<QString, QString> settings;
  // Takes the new value for the one key and carries the others over from the old file.
  for (const QString &k : kKeys) settings.insert(k, k == key ? value : old.value(kSection, k));
  return WriteSettingsFile(path_, settings, SnippetsOf(old), error);
}

QList<ConsoleSnippet> ConsoleSnippets(const ProgramSettings &settings) {
  return SnippetsOf(ReadSettingsFile(settings.path()));
}

bool SetConsoleSnippets(const ProgramSettings &settings, const QList<ConsoleSnippet> &snippets, QString *error) {
  // The whole list is checked before anything is written, so one snippet that does not fit leaves
  // the file as it was. The error is then just that snippet's name, while a failed save gives a
  // full text.
  for (const ConsoleSnippet &s : snippets)
    if (!ConsoleSnippetFits(s)) {
      if (error) *error = s.name;
      return false;
    }
  const IniFile old = ReadSettingsFile(settings.path());
  QHash<QString, QString> values;
  for (const QString &k : kKeys) values.insert(k, old.value(kSection, k));
  return WriteSettingsFile(settings.path(), values, snippets, error);
}

// The limits hold for the encoded length, not the typed one: base64 turns 300 bytes of UTF-8 into
// 400 characters, and a percent-encoded "é" takes six. A blank name is refused because SnippetsOf
// would skip it at the next read.
bool ConsoleSnippetFits(const ConsoleSnippet &snippet) {
  return !snippet.name.trimmed().isEmpty() && EncodedName(snippet.name).size() <= IniFile::kMaxValueLength &&
         EncodedText(snippet.text).size() <= IniFile::kMaxValueLength;
}

// Any value but "1", a missing one included, means off.
bool ProgramSettings::serviceMode() const { return value(kServiceModeKey) == QLatin1String("1"); }

bool ProgramSettings::setServiceMode(bool on, QString *error) const {
  return setValue(kServiceModeKey, on ? QStringLiteral("1") : QStringLiteral("0"), error);
}

// Letter case is ignored, so "ACK" typed by hand counts too; other values mean fixed pacing.
bool ProgramSettings::ackPacing() const { return value(kTransferPacingKey).compare(QLatin1String("ack"), Qt::CaseInsensitive) == 0; }

bool ProgramSettings::setAckPacing(bool on, QString *error) const {
  return setValue(kTransferPacingKey, on ? QStringLiteral("ack") : QStringLiteral("fixed"), error);
}

QString ProgramSettings::lastFolder(FileKind kind) const {
  return QString::fromUtf8(QByteArray::fromPercentEncoding(value(FolderKey(kind)).toLatin1()));
}

bool ProgramSettings::setLastFolder(FileKind kind, const QString &folder, QString *error) const {
  // Slashes stay readable: "/home/a b" is stored as "/home/a%20b".
  const QByteArray encoded = folder.toUtf8().toPercentEncoding("/");
  // Reports success without writing when the folder is already stored, which spares a rewrite of
  // the file, and also when its encoded name is too long for a line; the folder kept before then
  // stays. True therefore does not prove that this folder was stored.
  if (encoded.size() > IniFile::kMaxValueLength || encoded == value(FolderKey(kind)).toLatin1()) return true;
  return setValue(FolderKey(kind), QString::fromLatin1(encoded), error);
}

bool TakeServiceModeArgument(QStringList *arguments) {
  // Takes out every repeat of the argument, so that code reading the list afterwards does not meet
  // it.
  return arguments->removeAll(QString::fromLatin1(kServiceModeArgument)) > 0;
}
