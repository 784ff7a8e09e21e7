#pragma once
// The program's data files: profile (INI) files read with the Windows rules, text-line files,
// the model lists, and the printer list, the one file the program writes.
#include "base/control_chars.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// Parsed profile file, read with the Windows profile-file rules: UTF-16 LE or BE or UTF-8 with
// a byte-order mark, else the ANSI code page; lines end in CR LF, LF or CR; names match without
// regard to ASCII case and blanks around them (space, tab, VT, FF); the first section or key of
// a name wins; keys before the first header belong to the section named "", which a "[]" header
// continues; a header runs to the last "]" of its line; values lose surrounding blanks and one
// pair of surrounding quotes and are cut to 2047 characters. There are no comments: ";a=1" is
// the key ";a", and "x=1 ; note" the value "1 ; note".
class IniFile {
 public:
  static IniFile parse(const QByteArray &raw);
  QString value(const QString &section, const QString &key) const;
  static constexpr int kMaxValueLength = 2047;
  // Section names and the key names of a section as stored (case folded), sorted: for tests
  // and tools that walk a whole file.
  QStringList sectionNames() const;
  QStringList keyNames(const QString &section) const;

 private:
  QHash<QString, QHash<QString, QString>> sections_;
};

// Reads values from profile files in one folder. A file is parsed again whenever its size or
// modification time changes, so an edited file takes effect at the next lookup.
class IniReader {
 public:
  explicit IniReader(QString folder);
  const QString &folder() const { return folder_; }
  QString read(const QString &fileName, const QString &section, const QString &key) const;

 private:
  struct Cached {
    qint64 size = -1;
    qint64 mtimeNs = -1;
    std::shared_ptr<const IniFile> file;
  };
  std::shared_ptr<const IniFile> load(const QString &path) const;
  QString folder_;
  mutable QMutex mutex_;
  mutable QHash<QString, Cached> cache_;
};

// Non-blank lines of a text file in the ANSI code page, in order, not trimmed.
QStringList LoadTextLines(const QString &path);
// Pieces between separators; always one more piece than separators.
QStringList SplitText(const QString &text, QChar separator);
// True when `list` contains `name` immediately followed by a comma (case-sensitive, anywhere).
bool InModelList(const QString &name, const QString &list);
// Language id chosen by the first command-line argument ("-CN", "-EN", "-TW", "-JP"), else empty.
QString LanguageFromCommandLine(const QStringList &arguments);

// Values of section "ParameterSet" of "PrinterTypeList_Label.ini", read once; the keys that
// the program reads at each use are passed through to the file.
class ModelLists {
 public:
  ModelLists() = default;
  explicit ModelLists(const IniReader *reader);
  void load();
  QString text(const QString &key) const;
  bool contains(const QString &key, const QString &printerName) const {
    return InModelList(printerName, text(key));
  }
  static const QStringList &keys();
  static constexpr const char *kFile = "PrinterTypeList_Label.ini";
  static constexpr const char *kSection = "ParameterSet";

 private:
  const IniReader *reader_ = nullptr;
  QHash<QString, QString> values_;
};

// The first character that cannot go into a field of a printer-list line: a control character
// (a pasted line break would add printers to the list) or the "|" that separates the fields.
// Empty when `text` can be a field as it is.
std::optional<UnsafeChar> FindListFieldUnsafeChar(const QString &text);

struct PrinterEntry {
  QString name;
  QString portKind;
  QString portString;
  QString line() const { return name + "|" + portKind + "|" + portString; }
  static PrinterEntry fromLine(const QString &line);
  bool operator==(const PrinterEntry &) const = default;
};

// The printer dialog's check of an entry before it goes into the list (FindListFieldUnsafeChar
// over its name and port string): the first character that cannot go in, or nothing.
std::optional<UnsafeChar> FindPrinterEntryUnsafeChar(const PrinterEntry &entry);

// "PrinterList.txt". Every write goes through SaveFileSafely, so a crash or a full disk never
// leaves the list empty or half written. Lines the user did not touch keep their bytes.
class PrinterListFile {
 public:
  explicit PrinterListFile(QString path) : path_(std::move(path)) {}
  const QString &path() const { return path_; }

  // What loading found: the entries, and on a problem the language key of its message and
  // the reason (naming the file).
  struct Loaded {
    QList<PrinterEntry> entries;
    QString errorKey;  // empty, kReadErrorKey or kSaveErrorKey
    QString error;
  };
  // Reads the entries. When the file is missing or gives no line and `defaultName` is not
  // empty, first creates it with the line defaultName|USB|USB. A file that exists but cannot
  // be read is reported and left alone: it is never replaced by the default line.
  Loaded loadEntries(const QString &defaultName) const;
  // The same; `error` gets the reason of a problem.
  QList<PrinterEntry> load(const QString &defaultName, QString *error = nullptr) const;

  // Rewrites the list from `entries`; an entry that is still in the file keeps its bytes.
  bool save(const QList<PrinterEntry> &entries, QString *error = nullptr) const;
  bool writeLines(const QStringList &lines, QString *error = nullptr) const;
  // Add or change one line; every other byte of the file stays as it is.
  bool append(const QString &line, QString *error = nullptr) const;
  bool replaceLine(int index, const QString &line, QString *error = nullptr) const;

  static constexpr const char *kFileName = "PrinterList.txt";
  static constexpr const char *kReadErrorKey = "_Err_ReadPrinterList";
  static constexpr const char *kSaveErrorKey = "_Err_SavePrinterList";

 private:
  QString path_;
};
