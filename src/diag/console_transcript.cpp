/*
 * Records what a line sent and received as timed entries, and writes them as text rows or as JSON
 * lines that can be read back. TranscriptTap gathers raw pieces under a mutex while the line
 * works; take() empties it, and AddExchange sorts one exchange's pieces into late bytes, the send
 * and the reply, which it appends to a Transcript in that order. The formatters and the JSON
 * reader work on finished entries alone. Transcript has no lock of its own, unlike the tap.
 */
#include "diag/console_transcript.h"

#include "diag/console_codec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cmath>
#include <utility>

namespace diag {
namespace {

constexpr int kBytesPerRow = 16;
constexpr int kHexWidth = kBytesPerRow * 3;

QString msText(double ms) { return QString::asprintf("%10.3f ms", ms); }

QString countText(int count) { return count == 1 ? QStringLiteral("1 byte") : QString("%1 bytes").arg(count); }

QString directionMark(const TranscriptEntry &e) {
  return e.direction == TranscriptEntry::Direction::Sent ? QStringLiteral(">") : QStringLiteral("<");
}

// "1B 40" back to bytes: two hexadecimal digits a byte, separated by single spaces.
std::optional<QByteArray> bytesOfHex(const QString &hex) {
  QByteArray out;
  for (const QString &piece : hex.split(' ', Qt::SkipEmptyParts)) {
    bool ok = false;
    const uint v = piece.toUInt(&ok, 16);
    if (!ok || piece.size() != 2 || v > 0xFF) return std::nullopt;
    out.append(static_cast<char>(v));
  }
  return out;
}

// Builds an entry from one JSON object, or nothing when a member is missing, of the wrong type or
// at odds with another. The "text" member is not read, since it follows from the bytes.
std::optional<TranscriptEntry> entryOf(const QJsonObject &o) {
  TranscriptEntry e;
  const QString dir = o.value("dir").toString();
  if (dir == "send") e.direction = TranscriptEntry::Direction::Sent;
  else if (dir == "reply") e.direction = TranscriptEntry::Direction::Received;
  else return std::nullopt;
  // A missing time would otherwise read as 0 and pass for an entry at the very start.
  if (!o.value("ms").isDouble() || !std::isfinite(o.value("ms").toDouble())) return std::nullopt;
  e.ms = o.value("ms").toDouble();
  const auto bytes = bytesOfHex(o.value("hex").toString());
  // toString() gives an empty string for a missing or non-text member, which bytesOfHex accepts as
  // no bytes; the isString() test tells that from a real empty entry.
  if (!bytes || !o.value("hex").isString()) return std::nullopt;
  e.bytes = *bytes;
  // The count and the pieces, where given, must agree with the bytes: a cut line is no entry.
  if (o.contains("count") && o.value("count").toInt(-1) != e.bytes.size()) return std::nullopt;
  e.late = o.value("late").toBool(false);
  // Only received bytes can be late, so a late send is refused as contradictory.
  if (e.late && e.direction == TranscriptEntry::Direction::Sent) return std::nullopt;
  qsizetype inPieces = 0;
  for (const QJsonValue &p : o.value("pieces").toArray()) {
    const QJsonArray pair = p.toArray();
    // The default of -1 makes a count that is no whole number fail the same test as a negative
    // one.
    if (pair.size() != 2 || !pair[0].isDouble() || pair[1].toInt(-1) < 0) return std::nullopt;
    e.pieces.append({pair[0].toDouble(), pair[1].toInt()});
    inPieces += pair[1].toInt();
  }
  if (!e.pieces.isEmpty() && inPieces != e.bytes.size()) return std::nullopt;
  return e;
}

}  // namespace

QString PrintableText(const QByteArray &bytes) {
  QString text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    text += u >= 0x20 && u < 0x7F ? QChar(u) : QChar('.');
  }
  return text;
}

QString FormatEntry(const TranscriptEntry &entry, const TranscriptFormat &format) {
  const QString head = msText(entry.ms) + (format.line.isEmpty() ? QString() : " " + format.line) + " " +
                       directionMark(entry) + " ";
  // Later rows start with as many blanks as the head has characters, so the hexadecimal columns
  // line up whatever the length of the line name.
  const QString blank(head.size(), ' ');
  QString out;
  const qsizetype size = entry.bytes.size();
  // The second condition gives an entry without bytes its one row, with "0 bytes". With 20 bytes
  // there are rows at 0 and 16, and the last one's 12 characters of hexadecimal are padded to 48
  // so that the text column stays in place.
  for (qsizetype at = 0; at < size || at == 0; at += kBytesPerRow) {
    const QByteArray row = entry.bytes.mid(at, kBytesPerRow);
    out += (at == 0 ? head : blank) + ToHexDisplay(row).leftJustified(kHexWidth) + "|" + PrintableText(row) + "|";
    if (at == 0) out += " " + countText(static_cast<int>(size)) + (entry.late ? QStringLiteral(", late") : QString());
    out += '\n';
  }
  if (format.withPieces && entry.pieces.size() > 1) {
    QStringList pieces;
    for (const TranscriptPiece &p : entry.pieces) pieces << QString("%1 at %2").arg(countText(p.count), msText(p.ms));
    out += blank + "in " + QString::number(entry.pieces.size()) + " pieces: " + pieces.join(", ") + '\n';
  }
  return out;
}

QString FormatTranscript(const QList<TranscriptEntry> &entries, const TranscriptFormat &format) {
  QString out;
  for (const TranscriptEntry &e : entries) out += FormatEntry(e, format);
  return out;
}

QByteArray EntryToJsonLine(const TranscriptEntry &entry) {
  QJsonObject o;
  o.insert("ms", entry.ms);
  o.insert("dir", entry.direction == TranscriptEntry::Direction::Sent ? "send" : "reply");
  o.insert("count", static_cast<int>(entry.bytes.size()));
  // Trimming drops the space ToHexDisplay puts after the last byte.
  o.insert("hex", ToHexDisplay(entry.bytes).trimmed());
  o.insert("text", PrintableText(entry.bytes));
  // Left out when false; entryOf reads a missing member as not late.
  if (entry.late) o.insert("late", true);
  if (!entry.pieces.isEmpty()) {
    QJsonArray pieces;
    for (const TranscriptPiece &p : entry.pieces) pieces.append(QJsonArray{p.ms, p.count});
    o.insert("pieces", pieces);
  }
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray TranscriptToJsonLines(const QList<TranscriptEntry> &entries) {
  QByteArray out;
  for (const TranscriptEntry &e : entries) out += EntryToJsonLine(e) + '\n';
  return out;
}

std::optional<QList<TranscriptEntry>> ReadTranscriptJsonLines(const QByteArray &text, QString *problem) {
  QList<TranscriptEntry> entries;
  int number = 0;
  for (const QByteArray &line : text.split('\n')) {
    // Blank lines are counted too, so the number in `problem` matches the line in the text.
    ++number;
    if (line.trimmed().isEmpty()) continue;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    const auto entry = doc.isObject() ? entryOf(doc.object()) : std::nullopt;
    if (!entry) {
      if (problem) *problem = QString("line %1 is not a transcript entry").arg(number);
      return std::nullopt;
    }
    entries.append(*entry);
  }
  return entries;
}

void Transcript::addSent(double ms, const QByteArray &bytes) {
  entries_.append({ms, TranscriptEntry::Direction::Sent, bytes, false, {}});
}

void Transcript::addReceived(double ms, const QByteArray &bytes, bool late, QList<TranscriptPiece> pieces) {
  if (bytes.isEmpty()) return;
  if (pieces.isEmpty()) pieces.append({ms, static_cast<int>(bytes.size())});
  // With pieces given, the entry takes the first one's time and `ms` is not used: pieces at 9 and
  // 12 with `ms` 15 make an entry at 9.
  entries_.append({pieces.front().ms, TranscriptEntry::Direction::Received, bytes, late, pieces});
}

void TranscriptTap::bytes(const QString &, bool sent, const uint8_t *data, int count) {
  // The time is taken under the lock, so pieces are stored in time order even when several threads
  // report. The bytes are copied because `data` belongs to the caller.
  std::lock_guard lock(mutex_);
  pieces_.append({now(), sent, QByteArray(reinterpret_cast<const char *>(data), count)});
}

QList<TranscriptTap::Piece> TranscriptTap::take() {
  std::lock_guard lock(mutex_);
  // Taking and emptying happen under one lock, so a piece arriving meanwhile is neither lost nor
  // handed out twice; it waits for the next call.
  return std::exchange(pieces_, {});
}

double TranscriptTap::now() const { return static_cast<double>(started_.nsecsElapsed()) / 1e6; }

// Splits the pieces at the first sent one. For example, a byte received at 1, a send at 5 and "OK"
// in two pieces at 9 and 12, with reply "OK", give a late entry at 1, the send at 5 and a reply at
// 9 with two pieces.
void AddExchange(Transcript &transcript, const Exchange &x) {
  qsizetype firstSent = x.pieces.size();
  for (qsizetype i = 0; i < x.pieces.size(); ++i)
    if (x.pieces[i].sent) {
      firstSent = i;
      break;
    }
  // Moving the split to the end makes the loop below collect all received pieces as late.
  if (x.allLate) firstSent = x.pieces.size();
  // What came before the request went out: one late entry.
  QByteArray before;
  QList<TranscriptPiece> beforePieces;
  for (qsizetype i = 0; i < firstSent; ++i)
    if (!x.pieces[i].sent) {
      before += x.pieces[i].bytes;
      beforePieces.append({x.pieces[i].ms, static_cast<int>(x.pieces[i].bytes.size())});
    }
  if (x.allLate) {
    // A look at the line: what it read is late; a line without a tap gives it as one piece.
    if (x.reply && before != *x.reply) {
      before = *x.reply;
      beforePieces.clear();
    }
    transcript.addReceived(x.endMs, before, true, beforePieces);
    return;
  }
  if (!x.sent) {
    // A read alone: everything that came is its reply.
    before.clear();
    beforePieces.clear();
    // Puts the split at the start, so the reply loop below sees every received piece.
    firstSent = 0;
  }
  transcript.addReceived(x.startMs, before, true, beforePieces);
  // A request written in several pieces still becomes one entry, timed at its first piece.
  if (x.sent) transcript.addSent(firstSent < x.pieces.size() ? x.pieces[firstSent].ms : x.startMs, *x.sent);
  if (!x.reply) return;
  QByteArray seen;
  QList<TranscriptPiece> pieces;
  for (qsizetype i = firstSent; i < x.pieces.size(); ++i)
    if (!x.pieces[i].sent) {
      seen += x.pieces[i].bytes;
      pieces.append({x.pieces[i].ms, static_cast<int>(x.pieces[i].bytes.size())});
    }
  // Piece times are kept only when the pieces add up exactly to the reported reply; otherwise
  // addReceived records it as one piece at `endMs`.
  if (seen != *x.reply) pieces.clear();
  transcript.addReceived(x.endMs, *x.reply, false, pieces);
}

}  // namespace diag
