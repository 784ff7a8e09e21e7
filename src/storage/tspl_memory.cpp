/*
 * Builds the command bytes for listing, running, killing and downloading files in a TSPL printer's
 * two memories, and reads the listing and space replies. Nothing here talks to the printer or
 * keeps state: a caller sends the bytes and passes back what arrived. Commands that carry a name
 * go through TsplNameRefusal before they are encoded, so a refused name yields nothing instead of
 * a broken line.
 */
#include "storage/tspl_memory.h"

#include "app/ansi_codepage.h"
#include "storage/storage_figures.h"

#include <algorithm>

namespace storage {
namespace {

// Builds the number from the highest byte down in an unsigned value; the uchar cast keeps bytes
// from 0x80 up from sign-extending. 00 04 00 00 gives 1024 and FF FF FF FF gives -1. The caller
// must make sure that at + 3 is inside b.
qint32 le32(const QByteArray &b, int at) {
  quint32 v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uchar>(b.at(at + i));
  return static_cast<qint32>(v);
}

}  // namespace

QByteArray TsplListCommand(TsplMemory memory) {
  return memory == TsplMemory::Flash ? QByteArrayLiteral("ZZZFILES F\r\n") : QByteArrayLiteral("ZZZFILES N\r\n");
}

QByteArray TsplSizeCommand() { return QByteArrayLiteral("ZZZFILESSIZE\r\n"); }

QStringList ParseTsplFileList(const QByteArray &reply) {
  if (reply.size() <= 1) return {};
  const qsizetype limit = std::min<qsizetype>(reply.size(), kTsplListReplyMax);
  QString text;
  for (qsizetype i = 0; i < limit && static_cast<uchar>(reply.at(i)) > 0x20; ++i)
    text += QChar(static_cast<uchar>(reply.at(i)));
  // A reply of just CR LF leaves the text empty, and the split then gives one empty name, not an
  // empty list.
  return text.split(u',', Qt::KeepEmptyParts);
}

std::optional<TsplSpace> ParseTsplSpace(const QByteArray &reply) {
  if (reply.size() != kTsplSizeReplySize) return std::nullopt;
  return TsplSpace{le32(reply, 0), le32(reply, 4), le32(reply, 8), le32(reply, 12)};
}

QString TsplSpaceLine(const QString &pattern, const TsplSpace &space, TsplMemory memory) {
  const bool flash = memory == TsplMemory::Flash;
  const qint32 first = flash ? space.flashFirst : space.dramFirst;
  const qint32 second = flash ? space.flashSecond : space.dramSecond;
  return FillPattern(pattern, QString::number(second / 1024), QString::number(first / 1024));
}

QString TsplNameRefusal(const QString &name) {
  // The category test adds the control characters U+0080 to U+009F, which the two numeric tests
  // let through.
  for (QChar c : name)
    if (c == u'"' || c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
      return QStringLiteral("_Err_LineShape");
  return {};
}

std::optional<QByteArray> BuildTsplRun(const QString &name) {
  if (!TsplNameRefusal(name).isEmpty()) return std::nullopt;
  return ansi::encode(QStringLiteral("RUN \"") + name + QStringLiteral("\"\r\n"));
}

std::optional<QByteArray> BuildTsplKill(TsplMemory memory, const QString &name) {
  if (!TsplNameRefusal(name).isEmpty()) return std::nullopt;
  const QString prefix = memory == TsplMemory::Flash ? QStringLiteral("KILL F,\"") : QStringLiteral("KILL \"");
  return ansi::encode(prefix + name + QStringLiteral("\"\r\n"));
}

QByteArray BuildTsplKillAll(TsplMemory memory) {
  return memory == TsplMemory::Flash ? QByteArrayLiteral("KILL F,\"*\"\r\n") : QByteArrayLiteral("KILL \"*\"\r\n");
}

QByteArray BuildTsplKillBothMemories() { return QByteArrayLiteral("KILL \"*\"\r\nKILL F,\"*\"\r\n"); }

QByteArray TsplDownloadPrefix(TsplMemory memory) {
  return memory == TsplMemory::Flash ? QByteArrayLiteral("DOWNLOAD F,") : QByteArrayLiteral("DOWNLOAD ");
}

std::optional<QString> TsplDownloadName(const QByteArray &file) {
  if (!file.startsWith('"')) return std::nullopt;
  const qsizetype close = file.indexOf('"', 1);
  // -1 means there is no closing quote and 1 means an empty name; both are refused.
  if (close <= 1) return std::nullopt;
  const QByteArray name = file.mid(1, close - 1);
  if (name.contains('\r') || name.contains('\n')) return std::nullopt;
  return QString::fromLatin1(name);
}

bool TsplListingHolds(const QByteArray &reply, const QString &name) {
  const qsizetype end = reply.indexOf(kTsplListReplyEnd);
  const QByteArray names = reply.left(std::min<qsizetype>(end < 0 ? reply.size() : end, kTsplListReplyMax));
  for (const QByteArray &listed : names.split(','))
    if (QString::fromLatin1(listed).compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QList<QByteArray> TsplDownloadWrites(TsplMemory memory, const QByteArray &file) {
  QList<QByteArray> writes{TsplDownloadPrefix(memory)};
  // A file of 2500 bytes gives pieces of 1024, 1024 and 452 after the prefix; an empty file gives
  // the prefix alone.
  for (qsizetype at = 0; at < file.size(); at += kTsplPieceSize) writes << file.mid(at, kTsplPieceSize);
  return writes;
}

}  // namespace storage
