#include "base/data_files.h"

#include "base/input_file.h"
#include "base/ansi_codepage.h"
#include "base/file_save.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <sys/stat.h>

namespace {
// Blanks around names and values: space, tab, VT and FF; at the end of a text also Ctrl-Z, which
// old editors leave behind and the Windows profile functions drop as well.
bool isLeadingBlank(QChar c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool isTrailingBlank(QChar c) { return isLeadingBlank(c) || c == QChar(0x1A); }

QStringView trimBlanks(QStringView s) {
  qsizetype b = 0, e = s.size();
  while (b < e && isLeadingBlank(s[b])) ++b;
  while (e > b && isTrailingBlank(s[e - 1])) --e;
  return s.mid(b, e - b);
}

// Section and key names match without regard to case in ASCII only: "Ä" and "ä" differ.
QString foldName(QStringView name) {
  QString out = trimBlanks(name).toString();
  for (QChar &c : out)
    if (c >= 'A' && c <= 'Z') c = QChar(c.unicode() + ('a' - 'A'));
  return out;
}

// One pair of matching surrounding quotes, "..." or '...', is not part of the value.
QStringView unquoted(QStringView v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.mid(1, v.size() - 2);
  return v;
}

QString decodeProfileText(const QByteArray &raw) {
  const auto starts = [&raw](const char *bom) { return raw.startsWith(bom); };
  if (starts("\xFF\xFE")) return QStringDecoder(QStringDecoder::Utf16LE)(raw.mid(2));
  if (starts("\xFE\xFF")) return QStringDecoder(QStringDecoder::Utf16BE)(raw.mid(2));
  if (starts("\xEF\xBB\xBF")) return QString::fromUtf8(raw.mid(3));
  return ansi::decode(raw);
}

// Lines ended by CR LF, LF or a CR alone.
QList<QStringView> profileLines(QStringView text) {
  QList<QStringView> lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines << text.mid(start, i - start);
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines << text.mid(start);
  return lines;
}
}  // namespace

IniFile IniFile::parse(const QByteArray &raw) {
  IniFile ini;
  const QString text = decodeProfileText(raw);
  // Keys before the first header belong to the section with the empty name.
  // A header "[]" continues that section; a second header of any name is a duplicate.
  QString currentName;
  QSet<QString> headed;
  bool currentIsDuplicate = false;
  QHash<QString, QString> *current = nullptr;
  for (QStringView line : profileLines(text)) {
    // No comment syntax: a line ";name=value" is the key ";name", which nobody asks for by chance.
    const QStringView trimmed = trimBlanks(line);
    if (trimmed.isEmpty()) continue;
    // A header runs to the last "]" of its line; a "[" line without one starts no section.
    const qsizetype close = trimmed.startsWith('[') ? trimmed.lastIndexOf(']') : -1;
    if (close > 0) {
      currentName = foldName(trimmed.mid(1, close - 1));
      currentIsDuplicate = headed.contains(currentName);
      headed.insert(currentName);
      current = currentIsDuplicate ? nullptr : &ini.sections_[currentName];
      continue;
    }
    if (currentIsDuplicate) continue;  // the first section of a name wins
    const qsizetype eq = trimmed.indexOf('=');
    if (eq < 0) continue;
    if (!current) current = &ini.sections_[currentName];
    const QString key = foldName(trimmed.left(eq));
    if (current->contains(key)) continue;  // the first key of a name wins
    QString value = unquoted(trimBlanks(trimmed.mid(eq + 1))).toString();
    if (value.size() > kMaxValueLength) value.truncate(kMaxValueLength);
    current->insert(key, value);
  }
  return ini;
}

QString IniFile::value(const QString &section, const QString &key) const {
  const auto s = sections_.constFind(foldName(section));
  if (s == sections_.constEnd()) return {};
  return s->value(foldName(key));
}

QStringList IniFile::sectionNames() const {
  QStringList names = sections_.keys();
  names.sort();
  return names;
}

QStringList IniFile::keyNames(const QString &section) const {
  QStringList names = sections_.value(foldName(section)).keys();
  names.sort();
  return names;
}

IniReader::IniReader(QString folder) : folder_(std::move(folder)) {}

std::shared_ptr<const IniFile> IniReader::load(const QString &path) const {
  struct stat st {};
  const QByteArray native = QFile::encodeName(path);
  if (::stat(native.constData(), &st) != 0) return nullptr;
  const qint64 mtime = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  QMutexLocker lock(&mutex_);
  auto it = cache_.find(path);
  if (it != cache_.end() && it->size == st.st_size && it->mtimeNs == mtime) return it->file;
  lock.unlock();
  const auto read = ReadInputFile(path, kLargestDataFile);
  if (!std::holds_alternative<QByteArray>(read)) return nullptr;
  auto parsed = std::make_shared<const IniFile>(IniFile::parse(std::get<QByteArray>(read)));
  lock.relock();
  cache_.insert(path, Cached{st.st_size, mtime, parsed});
  return parsed;
}

QString IniReader::read(const QString &fileName, const QString &section, const QString &key) const {
  const auto file = load(folder_ + fileName);
  return file ? file->value(section, key) : QString();
}

QStringList LoadTextLines(const QString &path) {
  const auto read = ReadInputFile(path, kLargestDataFile);
  if (!std::holds_alternative<QByteArray>(read)) return {};
  const QString text = ansi::decode(std::get<QByteArray>(read));
  QStringList lines;
  for (QString line : text.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (!line.trimmed().isEmpty()) lines << line;
  }
  return lines;
}

QStringList SplitText(const QString &text, QChar separator) { return text.split(separator, Qt::KeepEmptyParts); }

bool InModelList(const QString &name, const QString &list) { return list.contains(name + ',', Qt::CaseSensitive); }

QString LanguageFromCommandLine(const QStringList &arguments) {
  if (arguments.size() < 2) return {};
  const QString &a = arguments.at(1);
  if (a == "-CN") return "2052";
  if (a == "-EN") return "1033";
  if (a == "-TW") return "1028";
  if (a == "-JP") return "1041";
  return {};
}

ModelLists::ModelLists(const IniReader *reader) : reader_(reader) {}

const QStringList &ModelLists::keys() {
  static const QStringList k = {
      "HaveTwoProtocol", "GDS", "BVM_ParameterSetting", "BVMLum_ParameterSetting", "ZQO_ParameterSetting",
      "ZQU_ParameterSetting", "ZQA_ParameterSetting", "Rinko_ParameterSetting", "Rinko_NoNetParameterSetting",
      "J58_ParameterSetting", "TZR9_ParameterSetting", "K57M_ParameterSetting", "C76_ParameterSetting",
      "M73_ParameterSetting", "Qado_ParameterSetting", "F67_ParameterSetting", "U5K_ParameterSetting", "IPS3",
      "IPS4", "IPS5", "IPS6", "IPS7", "IPS8", "OnlyChinese", "ProtocolDisable", "IsTealOff90", "ZQUParaSetProList",
      "NIsbtnStartLearn", "ModelPrintOtherCMD", "IsbtnDLF", "x1", "IsbtnGDL", "IsbtnDLFile",
      "IsbtnLabelSensorPrintImage", "DFUWithoutCMD", "VersionLength4", "Orvo_Serial", "UseVectorFont",
      "PaperWidth56", "PaperWidth80", "PaperWidth108"};
  return k;
}

namespace {
bool readAtEachUse(const QString &key) {
  return key.compare("ZQUParaSetProList", Qt::CaseInsensitive) == 0 ||
         key.compare("PaperWidth56", Qt::CaseInsensitive) == 0 ||
         key.compare("PaperWidth80", Qt::CaseInsensitive) == 0 ||
         key.compare("PaperWidth108", Qt::CaseInsensitive) == 0;
}
}  // namespace

void ModelLists::load() {
  values_.clear();
  if (!reader_) return;
  for (const QString &key : keys())
    if (!readAtEachUse(key)) values_.insert(key.toLower(), reader_->read(kFile, kSection, key));
}

QString ModelLists::text(const QString &key) const {
  if (readAtEachUse(key)) return reader_ ? reader_->read(kFile, kSection, key) : QString();
  return values_.value(key.toLower());
}

std::optional<UnsafeChar> FindListFieldUnsafeChar(const QString &text) { return FindUnsafeChar(text, QStringLiteral("|")); }

std::optional<UnsafeChar> FindPrinterEntryUnsafeChar(const PrinterEntry &entry) {
  for (const QString &field : {entry.name, entry.portString})
    if (const auto bad = FindListFieldUnsafeChar(field)) return bad;
  return std::nullopt;
}

PrinterEntry PrinterEntry::fromLine(const QString &line) {
  const QStringList f = SplitText(line, '|');
  return {f.value(0), f.value(1), f.value(2)};
}

namespace {
enum class FileRead { Read, Missing, Failed };

// The whole file; a missing file is told apart from one that is there but cannot be read (a
// folder, a FIFO or a file too large for a list counts as that).
FileRead readWholeFile(const QString &path, QByteArray *bytes, QString *error) {
  bytes->clear();
  auto read = ReadInputFile(path, kLargestDataFile);
  if (auto *problem = std::get_if<InputFileProblem>(&read)) {
    if (problem->key == kErrFileNotExist) return FileRead::Missing;
    *error = QStringLiteral("Could not read %1").arg(problem->detail);
    return FileRead::Failed;
  }
  *bytes = std::get<QByteArray>(std::move(read));
  return FileRead::Read;
}

// The list's bytes cut at every LF; each piece but the last had an LF after it, and a piece's
// CR before that LF stays with it. Joining the pieces with LF gives the bytes back exactly.
QList<QByteArray> rawPieces(const QByteArray &raw) { return raw.split('\n'); }

QByteArray lineContent(const QByteArray &piece) { return piece.endsWith('\r') ? piece.chopped(1) : piece; }

// Lines that count as entries are those that LoadTextLines keeps: not blank once decoded.
bool isEntryPiece(const QByteArray &piece) { return !ansi::decode(lineContent(piece)).trimmed().isEmpty(); }

QByteArray encodedLine(const QString &line) { return ansi::encode(line) + "\r\n"; }
}  // namespace

PrinterListFile::Loaded PrinterListFile::loadEntries(const QString &defaultName) const {
  Loaded result;
  QByteArray raw;
  if (readWholeFile(path_, &raw, &result.error) == FileRead::Failed) {
    result.errorKey = kReadErrorKey;
    return result;
  }
  QList<QByteArray> pieces = rawPieces(raw);
  pieces.removeIf([](const QByteArray &p) { return !isEntryPiece(p); });
  if (pieces.isEmpty() && !defaultName.isEmpty()) {
    if (!SaveFileSafely(path_, encodedLine(defaultName + "|USB|USB"), &result.error)) {
      result.errorKey = kSaveErrorKey;
      return result;
    }
    if (readWholeFile(path_, &raw, &result.error) == FileRead::Failed) {
      result.errorKey = kReadErrorKey;
      return result;
    }
    pieces = rawPieces(raw);
    pieces.removeIf([](const QByteArray &p) { return !isEntryPiece(p); });
  }
  for (const QByteArray &piece : pieces) result.entries << PrinterEntry::fromLine(ansi::decode(lineContent(piece)));
  return result;
}

QList<PrinterEntry> PrinterListFile::load(const QString &defaultName, QString *error) const {
  Loaded loaded = loadEntries(defaultName);
  if (error) *error = loaded.error;
  return loaded.entries;
}

bool PrinterListFile::writeLines(const QStringList &lines, QString *error) const {
  QByteArray data;
  for (const QString &line : lines) data += encodedLine(line);
  return SaveFileSafely(path_, data, error);
}

bool PrinterListFile::save(const QList<PrinterEntry> &entries, QString *error) const {
  // Lines of the file as it is now, so that an entry still in it is written back with its own
  // bytes (characters the code page lacks, a fourth field) rather than encoded again. A list
  // that cannot be read now is simply written from the entries.
  QByteArray raw;
  QString ignored;
  readWholeFile(path_, &raw, &ignored);
  QList<QByteArray> current = rawPieces(raw);
  current.removeIf([](const QByteArray &p) { return !isEntryPiece(p); });
  QList<bool> used(current.size(), false);
  QByteArray data;
  for (const PrinterEntry &entry : entries) {
    qsizetype match = -1;
    for (qsizetype i = 0; i < current.size() && match < 0; ++i)
      if (!used[i] && PrinterEntry::fromLine(ansi::decode(lineContent(current[i]))) == entry) match = i;
    if (match < 0) {
      data += encodedLine(entry.line());
    } else {
      used[match] = true;
      data += lineContent(current[match]) + "\r\n";
    }
  }
  return SaveFileSafely(path_, data, error);
}

bool PrinterListFile::append(const QString &line, QString *error) const {
  QByteArray raw;
  QString readError;
  if (readWholeFile(path_, &raw, &readError) == FileRead::Failed) {
    if (error) *error = readError;
    return false;
  }
  // The last line gets its end first; one that ends in a CR alone only lacks the LF.
  if (raw.endsWith('\r')) raw += '\n';
  else if (!raw.isEmpty() && !raw.endsWith('\n')) raw += "\r\n";
  return SaveFileSafely(path_, raw + encodedLine(line), error);
}

bool PrinterListFile::replaceLine(int index, const QString &line, QString *error) const {
  QByteArray raw;
  QString readError;
  if (readWholeFile(path_, &raw, &readError) == FileRead::Failed) {
    if (error) *error = readError;
    return false;
  }
  QList<QByteArray> pieces = rawPieces(raw);
  int entry = -1;
  for (QByteArray &piece : pieces) {
    if (!isEntryPiece(piece) || ++entry != index) continue;
    piece = ansi::encode(line) + (piece.endsWith('\r') ? "\r" : "");
    return SaveFileSafely(path_, pieces.join('\n'), error);
  }
  if (error) *error = QStringLiteral("entry %1 is not in %2").arg(index).arg(path_);
  return false;
}
