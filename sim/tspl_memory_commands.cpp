/*
 * Handles the TSPL commands that store, delete, run and list files in the FLASH and DRAM memories.
 * A matcher first decides whether the input starts with a complete command, then the action gets
 * those bytes and works on the Storage in the printer's profile. DOWNLOAD goes through
 * parseDownload both times, so matching and running cannot disagree about where the data lies.
 * tsplOnly wraps the actions and drops a command on a printer without TSPL. The ZZZFILES queries
 * answer the sender; KILL, RUN and DOWNLOAD only write log lines.
 */
#include "tspl_memory_commands.h"

#include <limits>

namespace labelsim {

namespace {
// These limits turn an unfinished command from Partial into No, so that a missing quote, comma,
// line end or EOP does not hold the input forever.
constexpr int kLongestName = 255;
constexpr int kLongestLine = 1024;
constexpr qint64 kLongestProgram = 1024 * 1024;
constexpr int kLongestSizeText = 12;
using Match = Printer::Match;

bool speaksTspl(const Printer &p) { return p.profile().commandSets.contains("TSPL", Qt::CaseInsensitive); }

QString memoryName(bool flash) { return flash ? "FLASH" : "DRAM"; }
QString memoryKind(bool flash) { return flash ? kFlashKind : kDramKind; }

// `program` tells the EOP form from the sized one; for a program, `data` holds the lines between
// the command and the EOP line.
struct Download {
  bool flash = false;
  QString name;
  bool program = false;
  QByteArray data;
};

// DOWNLOAD [F,]"NAME",SIZE,DATA or DOWNLOAD [F,]"NAME" CR LF ... EOP CR LF at the start of `in`.
Match parseDownload(const QByteArray &in, int *length, Download *cmd) {
  // Starts afresh on each call and keeps nothing between calls. Partial means that more bytes
  // could still complete the command. *length and *cmd are written only together with Done.
  static const QByteArray keyword("DOWNLOAD ");
  // "DOWN" is Partial and "DOX" is No; empty input is Partial too.
  if (in.size() < keyword.size()) return keyword.startsWith(in) ? Match::Partial : Match::No;
  if (!in.startsWith(keyword)) return Match::No;
  qsizetype pos = keyword.size();
  // Reads `pos` by reference, so it tests against the current position. It has to come before each
  // access to in[pos].
  const auto lacks = [&](qsizetype count) { return in.size() < pos + count; };
  if (lacks(1)) return Match::Partial;
  Download d;
  if (in[pos] == 'F') {
    if (lacks(2)) return Match::Partial;
    if (in[pos + 1] != ',') return Match::No;
    d.flash = true;
    pos += 2;
    if (lacks(1)) return Match::Partial;
  }
  if (in[pos] != '"') return Match::No;
  const qsizetype close = in.indexOf('"', pos + 1);
  // Without a closing quote this takes the rest of the input, so a line break or a name over 255
  // bytes is refused at once instead of waiting for the quote.
  const QByteArray name = in.mid(pos + 1, close < 0 ? -1 : close - pos - 1);
  if (name.contains('\r') || name.contains('\n') || name.size() > kLongestName) return Match::No;
  if (close < 0) return Match::Partial;
  d.name = QString::fromLatin1(name);
  pos = close + 1;
  if (lacks(1)) return Match::Partial;

  if (in[pos] == ',') {
    ++pos;
    const qsizetype comma = in.indexOf(',', pos);
    // Also checked before the comma has arrived, so "12x" fails right away. An empty size passes
    // the digit loop but fails in toLongLong.
    const QByteArray sizeText = in.mid(pos, comma < 0 ? -1 : comma - pos).trimmed();
    for (char c : sizeText)
      if (c < '0' || c > '9') return Match::No;
    if (sizeText.size() > kLongestSizeText) return Match::No;
    if (comma < 0) return Match::Partial;
    bool ok = false;
    const qint64 size = sizeText.toLongLong(&ok);
    if (!ok || size > std::numeric_limits<qint32>::max()) return Match::No;
    pos = comma + 1;
    // The data is taken by count, so quotes and line breaks in it have no meaning. In DOWNLOAD
    // "A",5,HELLO the data starts at 15 and the length is 20; a line break after it is not part of
    // the command.
    if (lacks(size)) return Match::Partial;
    d.data = in.mid(pos, size);
    *length = static_cast<int>(pos + size);
    *cmd = d;
    return Match::Done;
  }

  // A program: its lines follow the command line, up to a line that reads EOP.
  if (in[pos] == '\r') {
    // The CR is optional, but one that is present must be followed by LF.
    if (lacks(2)) return Match::Partial;
    if (in[pos + 1] != '\n') return Match::No;
    ++pos;
  }
  if (in[pos] != '\n') return Match::No;
  const qsizetype bodyStart = pos + 1;
  for (qsizetype lineStart = bodyStart;;) {
    const qsizetype end = in.indexOf('\n', lineStart);
    if (end < 0) return in.size() - bodyStart > kLongestProgram ? Match::No : Match::Partial;
    // Trimming removes the CR, so EOP matches with either line end. DOWNLOAD "A", CLS and EOP,
    // each ended by CR LF, give the 5 data bytes "CLS" CR LF and a length of 24.
    if (in.mid(lineStart, end - lineStart).trimmed() == "EOP") {
      d.program = true;
      d.data = in.mid(bodyStart, lineStart - bodyStart);
      *length = static_cast<int>(end + 1);
      *cmd = d;
      return Match::Done;
    }
    lineStart = end + 1;
  }
}

// A line that starts with `keyword` and ends with LF.
Printer::Matcher lineStartingWith(const QByteArray &keyword) {
  // The keyword is captured by value because the matcher outlives the argument it was made from.
  return [keyword](const QByteArray &in, int *length) {
    if (in.size() < keyword.size()) return keyword.startsWith(in) ? Match::Partial : Match::No;
    if (!in.startsWith(keyword)) return Match::No;
    const qsizetype end = in.indexOf('\n');
    // The length limit applies only while the LF is missing; a longer line that arrives complete
    // is accepted.
    if (end < 0) return in.size() > kLongestLine ? Match::No : Match::Partial;
    *length = static_cast<int>(end + 1);
    return Match::Done;
  };
}

QByteArray lineBody(const QByteArray &command, const QByteArray &keyword) {
  // KILL F,"A.BAS" gives F,"A.BAS". The keyword is cut by length, so it must be the one the
  // matcher was made with.
  QByteArray body = command.mid(keyword.size());
  while (body.endsWith('\n') || body.endsWith('\r')) body.chop(1);
  return body.trimmed();
}

// "NAME" -> NAME; nothing when the text is not one quoted name.
std::optional<QString> quotedName(const QByteArray &text) {
  // The size test rejects a lone quote, which both starts and ends the text. An empty name in
  // quotes is accepted.
  if (text.size() < 2 || !text.startsWith('"') || !text.endsWith('"') || text.count('"') != 2) return std::nullopt;
  return QString::fromLatin1(text.mid(1, text.size() - 2));
}

void runKill(Printer &p, const QByteArray &command, Output &out) {
  const QByteArray body = lineBody(command, "KILL ");
  const bool flash = body.startsWith("F,");
  const auto name = quotedName(flash ? body.mid(2) : body);
  const QString line = "KILL " + QString::fromLatin1(body);
  if (!name) {
    out.log << line + ": not understood";
    return;
  }
  Storage &s = p.profile().storage;
  const QString kind = memoryKind(flash);
  // Only a lone "*" clears the chosen memory; "*.BAS" goes to remove() as a plain name. The count
  // is taken before the items go.
  if (*name == "*") {
    const int count = static_cast<int>(s.items.value(kind).size());
    s.items.remove(kind);
    out.log << QString("%1: %2 files deleted from %3").arg(line).arg(count).arg(memoryName(flash));
  } else {
    const bool removed = s.remove(kind, *name);
    out.log << line + (removed ? ": deleted from " + memoryName(flash) : ": no such file in " + memoryName(flash));
  }
}

void runRun(Printer &p, const QByteArray &command, Output &out) {
  const QByteArray body = lineBody(command, "RUN ");
  const auto name = quotedName(body);
  const QString line = "RUN " + QString::fromLatin1(body);
  if (!name) {
    out.log << line + ": not understood";
    return;
  }
  // DRAM is searched before FLASH, so a file in DRAM hides one of the same name in FLASH. There is
  // no F form here: RUN F,"A" is not understood.
  for (bool flash : {false, true}) {
    if (const StoredItem *item = p.profile().storage.find(memoryKind(flash), *name)) {
      out.log << QString("%1: running the file in %2 (%3 bytes)").arg(line, memoryName(flash)).arg(item->data.size());
      return;
    }
  }
  out.log << line + ": no such file";
}

void runDownload(Printer &p, const QByteArray &command, Output &out) {
  Download d;
  int length = 0;
  // The result needs no test because the matcher returned Done for the same bytes.
  parseDownload(command, &length, &d);
  const QString line = QString("DOWNLOAD %1\"%2\"").arg(d.flash ? "F," : "", d.name);
  const QString what = QString("%1 of %2 bytes").arg(d.program ? "program" : "data file").arg(d.data.size());
  Storage &s = p.profile().storage;
  const QString kind = memoryKind(d.flash);
  const StoredItem *old = s.find(kind, d.name);
  // A file being replaced gives its space back: with 1000 bytes free and an old file of 300, up to
  // 1300 bytes fit. Its size is read before store() changes the list.
  const qint64 room = s.tsplFree(kind) + (old ? old->data.size() : 0);
  if (d.data.size() > room) {
    out.log << QString("%1: %2 not stored, %3 has %4 bytes free").arg(line, what, memoryName(d.flash)).arg(room);
    return;
  }
  out.log << QString("%1: %2 stored in %3").arg(line, what, memoryName(d.flash));
  out.log << s.store(kind, d.name, d.data);
}

// Lowest byte first: 1048576 (0x100000) becomes 00 00 10 00. The unsigned copy keeps the shifts
// well defined for negative figures.
QByteArray le32(qint32 value) {
  QByteArray b(4, '\0');
  const auto v = static_cast<quint32>(value);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}

// Runs `action` only on a TSPL printer.
Printer::Action tsplOnly(const QString &name, Printer::Action action) {
  // The command set is tested when the command runs, not when it is installed. On another printer
  // the command is therefore still matched, then logged and ignored.
  return [name, action](Printer &p, const QByteArray &command, Output &out) {
    if (!speaksTspl(p)) {
      out.log << name + ": not in this printer's command set, ignored";
      return;
    }
    action(p, command, out);
  };
}

void addListing(Printer &printer, bool flash) {
  const QString name = flash ? "ZZZFILES F" : "ZZZFILES N";
  printer.addExact(name, name.toLatin1() + "\r\n", tsplOnly(name, [name, flash](Printer &p, const QByteArray &, Output &out) {
                     const QStringList names = p.profile().storage.names(memoryKind(flash));
                     const QString list = names.join(',');
                     // The list ends with a single CR, which is the whole reply when the memory is
                     // empty.
                     out.reply += list.toLatin1() + '\r';
                     out.log << QString("%1 -> \"%2\" (%3 files in %4)").arg(name, list).arg(names.size()).arg(memoryName(flash));
                   }));
}
}  // namespace

void installTsplMemoryCommands(Printer &printer) {
  addListing(printer, true);
  addListing(printer, false);
  printer.addExact("ZZZFILESSIZE", "ZZZFILESSIZE\r\n", tsplOnly("ZZZFILESSIZE", [](Printer &p, const QByteArray &, Output &out) {
                     const Storage &s = p.profile().storage;
                     // The reply is 16 bytes, four figures of four bytes without an end mark: size
                     // and free space of FLASH, then of DRAM. Fixed figures replace all four.
                     const auto figures = s.fixedSizesReply.value_or(std::array<qint32, 4>{
                         static_cast<qint32>(s.flashSize), static_cast<qint32>(s.tsplFree(kFlashKind)),
                         static_cast<qint32>(s.dramSize), static_cast<qint32>(s.tsplFree(kDramKind))});
                     for (qint32 f : figures) out.reply += le32(f);
                     out.log << QString("ZZZFILESSIZE -> FLASH %1 size, %2 free; DRAM %3 size, %4 free%5")
                                    .arg(figures[0])
                                    .arg(figures[1])
                                    .arg(figures[2])
                                    .arg(figures[3])
                                    .arg(s.fixedSizesReply ? " (fixed figures)" : "");
                   }));
  printer.addHandler({"KILL", lineStartingWith("KILL "), tsplOnly("KILL", runKill)});
  printer.addHandler({"RUN", lineStartingWith("RUN "), tsplOnly("RUN", runRun)});
  printer.addHandler({"DOWNLOAD",
                      [](const QByteArray &in, int *length) {
                        // Matching needs only the length; runDownload parses the bytes again for
                        // the content.
                        Download ignored;
                        return parseDownload(in, length, &ignored);
                      },
                      tsplOnly("DOWNLOAD", runDownload)});
}

bool tsplMemoryProfile(const QString &name, Profile *out) {
  if (name != "tspl-memory") return false;
  Profile p;
  p.name = name;
  // The space in MY LABEL.BAS is harmless to the commands, as a name there ends at its closing
  // quote.
  p.storage.items[kFlashKind] = {
      {"A.BAS", "SIZE 60 mm,40 mm\r\nCLS\r\nTEXT 20,20,\"3\",0,1,1,\"A\"\r\nPRINT 1\r\n"},
      {"MY LABEL.BAS", "CLS\r\nTEXT 20,20,\"3\",0,1,1,\"MY LABEL\"\r\nPRINT 1\r\n"},
      {"LOGO.PCX", QByteArray(1500, '\x0A')},
  };
  p.storage.items[kDramKind] = {{"TEMP.BAS", "CLS\r\nPRINT 1\r\n"}};
  *out = p;
  return true;
}

// Must name the same profile that tsplMemoryProfile accepts.
QStringList tsplMemoryProfileNames() { return {"tspl-memory"}; }

}  // namespace labelsim
