/*
 * Keeps the simulated printer's stored items in memory, grouped by kind, with an optional copy on
 * disk, and turns text settings into storage limits and transfer faults. Space figures are added
 * up from the item lists at each call, so there is no counter to keep in step. For the settings,
 * one table links command-line options to keys: storageOptionKey translates an option,
 * applyStorageKey checks and stores the value for a key, and the help and usage texts are built
 * from the same table.
 */
#include "storage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSaveFile>
#include <limits>

namespace labelsim {

namespace {
constexpr int kLongestFileName = 100;

// Writes *out only on success, so the earlier value survives bad text. Blanks around the number
// are accepted; empty text or trailing letters are not.
bool parseCount(const QString &text, qint64 max, qint64 *out) {
  bool ok = false;
  const qint64 v = text.trimmed().toLongLong(&ok);
  if (!ok || v < 0 || v > max) return false;
  *out = v;
  return true;
}

bool parseInt(const QString &text, int min, int max, int *out) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (!ok || v < min || v > max) return false;
  *out = v;
  return true;
}

// An empty value is refused, so for an option that takes no value the caller has to supply a word
// such as "on".
bool parseSwitch(const QString &text, bool *out) {
  const QString t = text.trimmed().toLower();
  if (t == "on" || t == "1" || t == "yes" || t == "true") *out = true;
  else if (t == "off" || t == "0" || t == "no" || t == "false") *out = false;
  else return false;
  return true;
}

// "A" or "A<sep>B": the second part is optional and keeps its default when absent.
bool parsePair(const QString &text, QChar sep, int minA, int maxA, int *a, int minB, int maxB, int *b) {
  const QStringList parts = text.split(sep);
  if (parts.size() > 2) return false;
  // With ':' as separator, "3:250" gives 3 and 250, "3" leaves *b alone, and "3:" fails because an
  // empty part is no number. *a is written before the second part is checked.
  return parseInt(parts[0], minA, maxA, a) && (parts.size() == 1 || parseInt(parts[1], minB, maxB, b));
}

// Ties an option to a settings key. The key must be one applyStorageKey handles, or the option is
// recognised and its value then refused.
struct OptionKey {
  const char *option;
  const char *key;
  const char *value;  // shown in the usage text; nullptr for a switch
  const char *help;   // what it does, for --help
};
const OptionKey kOptions[] = {
    {"--capacity", "capacity", "BYTES", "storage of a variable-protocol printer (default 4 MiB)"},
    {"--remain-report", "fault.remain_report", "BYTES", "answer remain_capacity with BYTES whatever is free"},
    {"--no-ok", "fault.no_ok", nullptr, "never answer OK to the start of a transfer"},
    {"--ack-wrong-index", "fault.ack_wrong_index", "N", "acknowledge packet N with the next packet's index"},
    {"--ack-bad-sum", "fault.ack_bad_sum", "N", "acknowledge packet N with a damaged checksum"},
    {"--ack-status", "fault.ack_status", "N[:CODE]", "refuse packet N with status CODE (default 1)"},
    {"--ack-short", "fault.ack_short", "N", "cut the acknowledgement of packet N to 6 bytes"},
    {"--silent-after", "fault.silent_after", "N", "acknowledge no packet after packet N"},
    {"--ack-late", "fault.ack_late", "N[:MS]", "acknowledge packet N MS late (default 1000)"},
    {"--ack-delay", "ack_delay", "MS", "take MS to process each packet before acknowledging it"},
    {"--dfu-header-status", "fault.dfu_header_status", "CODE[@SECTION]",
     "answer the header of an update section (default 1) with CODE"},
    {"--dfu-final-status", "fault.dfu_final_status", "CODE", "end an update with the final status CODE"},
    {"--dfu-final-late", "fault.dfu_final_late", "MS", "send the final status of an update MS late"},
    {"--dfu-final-never", "fault.dfu_final_never", nullptr, "never send the final status of an update"},
    {"--dfu-end-quiet", "dfu_end_quiet", "MS", "silence after a section that ends an update file (default 500)"},
    {"--dfu-limit", "dfu_limit", "BYTES", "largest update section accepted (default 16 MiB)"},
    {"--flash-size", "tspl.flash", "BYTES", "size of the TSPL flash memory (default 4 MiB)"},
    {"--dram-size", "tspl.dram", "BYTES", "size of the TSPL DRAM (default 1 MiB)"},
    {"--files-size", "tspl.sizes", "A,B,C,D", "answer ZZZFILESSIZE with these four figures"},
};
}  // namespace

// The pointer leads into the stored list, so do not keep it across a store or remove.
const StoredItem *Storage::find(const QString &kind, const QString &name) const {
  const auto it = items.constFind(kind);
  if (it == items.constEnd()) return nullptr;
  for (const StoredItem &item : *it)
    if (item.name == name) return &item;
  return nullptr;
}

QStringList Storage::names(const QString &kind) const {
  QStringList out;
  for (const StoredItem &item : items.value(kind)) out << item.name;
  return out;
}

qint64 Storage::used() const {
  qint64 sum = 0;
  for (const QString &kind : kMemoryKinds)
    for (const StoredItem &item : items.value(kind)) sum += item.data.size();
  return sum;
}

// Every kind other than kFlashKind is measured against dramSize. The result is negative when more
// is stored than the size allows, since store checks no limit.
qint64 Storage::tsplFree(const QString &kind) const {
  qint64 sum = 0;
  for (const StoredItem &item : items.value(kind)) sum += item.data.size();
  return (kind == kFlashKind ? flashSize : dramSize) - sum;
}

// Disk trouble shows only in the returned log lines; the item is kept in memory either way. A
// replaced item keeps its place in the list.
QStringList Storage::store(const QString &kind, const QString &name, const QByteArray &data) {
  QList<StoredItem> &list = items[kind];
  bool replaced = false;
  for (StoredItem &item : list) {
    if (item.name != name) continue;
    item.data = data;
    replaced = true;
  }
  if (!replaced) list.append({name, data});
  QStringList log;
  // Both values go into one arg call, so a "%1" inside the sender's name stays plain text.
  if (replaced) log << QString("%1 \"%2\" replaced the one stored before").arg(kind, name);
  if (saveDir.isEmpty()) return log;
  // The name comes from the sender: it only ever names a file inside the kind's folder.
  const QDir dir(saveDir);
  const QString path = dir.filePath(kind + '/' + safeFileName(name));
  QSaveFile file(path);
  // The folder has to exist before open. QSaveFile puts the new file in place only at commit, so a
  // failed write leaves an earlier copy whole.
  if (!dir.mkpath(kind) || !file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
    log << QString("cannot save %1: %2").arg(path, file.errorString());
  } else {
    log << "saved as " + path;
  }
  return log;
}

// Changes the list in memory only; a copy saved under saveDir stays. False means nothing had that
// name.
bool Storage::remove(const QString &kind, const QString &name) {
  auto it = items.find(kind);
  if (it == items.end()) return false;
  return it->removeIf([&](const StoredItem &item) { return item.name == name; }) > 0;
}

// "a/b" and "a:b" both turn into "a_b"; the appended start of the original name's SHA-1 tells them
// apart. '~' is not a plain character, so a name that passes unchanged cannot equal a hashed one.
QString safeFileName(const QString &name) {
  QString out;
  for (const QChar c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-' || c == ' ';
    out += plain ? c : QChar('_');
  }
  // Also covers "." and "..", which would name folders.
  if (out.startsWith('.')) out[0] = '_';
  // Cut before the comparison below, so a shortened name gets a hash too. The longest result is
  // 100 + 1 + 8 = 109 characters.
  out.truncate(kLongestFileName);
  if (out.isEmpty() || out != name) {
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    out += '~' + QString::fromLatin1(hash);
  }
  return out;
}

// False stands for an unknown key as well as a bad value. Keys must match exactly, including case.
bool applyStorageKey(const QString &key, const QString &value, Storage *s) {
  constexpr qint64 kInt32Max = std::numeric_limits<qint32>::max();
  PacketFaults &pf = s->packetFaults;
  UpdateFaults &uf = s->updateFaults;
  constexpr int kMaxPacket = std::numeric_limits<int>::max();
  if (key == "capacity") return parseCount(value, kInt32Max, &s->capacity);
  if (key == "fault.remain_report") return parseCount(value, kInt32Max, &s->reportedRemain);
  if (key == "fault.no_ok") return parseSwitch(value, &pf.noOk);
  if (key == "fault.ack_wrong_index") return parseInt(value, 0, kMaxPacket, &pf.wrongIndexAt);
  if (key == "fault.ack_bad_sum") return parseInt(value, 0, kMaxPacket, &pf.badSumAt);
  if (key == "fault.ack_status") return parsePair(value, ':', 0, kMaxPacket, &pf.statusAt, 1, 0xFFFF, &pf.status);
  if (key == "fault.ack_short") return parseInt(value, 0, kMaxPacket, &pf.shortAckAt);
  if (key == "fault.silent_after") return parseInt(value, 0, kMaxPacket, &pf.silentAfter);
  // "4:250" sets packet 4 and 250 ms; "4" alone keeps the current delay. The upper limit is ten
  // minutes.
  if (key == "fault.ack_late") return parsePair(value, ':', 0, kMaxPacket, &pf.lateAckAt, 1, 600 * 1000, &pf.lateAckMs);
  if (key == "ack_delay") return parseInt(value, 0, 600 * 1000, &s->ackDelayMs);
  if (key == "fault.dfu_header_status")
    return parsePair(value, '@', 1, 255, &uf.headerStatus, 0, kMaxPacket, &uf.headerSection);
  if (key == "fault.dfu_final_status") return parseInt(value, 0, 255, &uf.finalStatus);
  // One day is 86,400,000 ms, which still fits an int.
  if (key == "fault.dfu_final_late") return parseInt(value, 0, 24 * 3600 * 1000, &uf.finalLateMs);
  if (key == "fault.dfu_final_never") return parseSwitch(value, &uf.finalNever);
  if (key == "dfu_end_quiet") return parseInt(value, 0, 600 * 1000, &s->updateEndQuietMs);
  if (key == "dfu_limit") return parseCount(value, kInt32Max, &s->updateLimit);
  if (key == "tspl.flash") return parseCount(value, kInt32Max, &s->flashSize);
  if (key == "tspl.dram") return parseCount(value, kInt32Max, &s->dramSize);
  if (key == "tspl.sizes") {
    const QStringList parts = value.split(',');
    // Collected locally first, so a bad third figure leaves the current setting unchanged.
    // Negative figures are accepted.
    std::array<qint32, 4> figures{};
    if (parts.size() != 4) return false;
    for (int i = 0; i < 4; ++i)
      if (!parseInt(parts[i], std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), &figures[i]))
        return false;
    s->fixedSizesReply = figures;
    return true;
  }
  return false;
}

// An unknown option gives an empty string and leaves *takesValue untouched, so check the result
// first.
QString storageOptionKey(const QString &option, bool *takesValue) {
  for (const OptionKey &o : kOptions) {
    if (option != QLatin1String(o.option)) continue;
    *takesValue = o.value != nullptr;
    return QString::fromLatin1(o.key);
  }
  return {};
}

QString storageOptionsHelp() {
  QString out;
  for (const OptionKey &o : kOptions) {
    const QString name = o.value ? QString("%1 %2").arg(o.option, o.value) : QString(o.option);
    // The width -28 pads on the right but cuts nothing: "--dfu-header-status CODE[@SECTION]" has
    // 34 characters and pushes its help text 6 columns out.
    out += QString("  %1 %2\n").arg(name, -28).arg(o.help);
  }
  return out;
}

QString storageOptionsUsage() {
  const QString indent(16, ' ');
  QString out = indent, line;
  for (const OptionKey &o : kOptions) {
    const QString part = o.value ? QString("[%1 %2]").arg(o.option, o.value) : QString("[%1]").arg(o.option);
    // The limit leaves out the indent and the joining blank: 60 characters and a part of 20 stay
    // together. The test for an empty line keeps an overlong part from producing a blank one.
    if (!line.isEmpty() && line.size() + part.size() > 80) {
      out += line + '\n' + indent;
      line.clear();
    }
    line += (line.isEmpty() ? "" : " ") + part;
  }
  // The last line is still in line at this point; the text ends without a line break.
  return out + line;
}

}  // namespace labelsim
