/*
 * Turns file, run, delete, download and test-label requests into TSPL bytes, and takes the listing
 * and space replies apart. Nothing here touches a port: the caller sends the bytes and hands in
 * the reply it read. Commands that carry a stored name go through NameRefusal before they are
 * encoded, so a refused name gives no command at all.
 */
#include "printer/tspl.h"

#include "base/ansi_codepage.h"

#include <algorithm>

namespace tspl {
namespace {

qint32 le32(const QByteArray &b, int at) {
  // Goes from the highest byte down, so 00 10 00 00 gives 4096. The uchar cast keeps a byte of
  // 0x80 or more from setting the upper bits. The caller makes sure that at + 3 lies inside the
  // array.
  quint32 v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uchar>(b.at(at + i));
  return static_cast<qint32>(v);
}

}  // namespace

QByteArray ListFilesCommand(Memory memory) {
  return memory == Memory::Flash ? QByteArrayLiteral("ZZZFILES F\r\n") : QByteArrayLiteral("ZZZFILES N\r\n");
}

QByteArray SpaceCommand() { return QByteArrayLiteral("ZZZFILESSIZE\r\n"); }

QStringList ParseFileList(const QByteArray &reply) {
  if (reply.size() <= 1) return {};
  const qsizetype limit = std::min<qsizetype>(reply.size(), kListReplyMax);
  QString text;
  // A blank ends the listing just as CR does. "A,,B" followed by CR gives "A", an empty name and
  // "B".
  for (qsizetype i = 0; i < limit && static_cast<uchar>(reply.at(i)) > 0x20; ++i)
    text += QChar(static_cast<uchar>(reply.at(i)));
  return text.split(u',', Qt::KeepEmptyParts);
}

std::optional<Space> ParseSpace(const QByteArray &reply) {
  // The exact size also bounds the reads below, the last of which reaches byte 15.
  if (reply.size() != kSpaceReplySize) return std::nullopt;
  return Space{le32(reply, 0), le32(reply, 4), le32(reply, 8), le32(reply, 12)};
}

QString NameRefusal(const QString &name) {
  // The category test adds 0x80 to 0x9F to the two explicit ranges. An empty name passes.
  for (QChar c : name)
    if (c == u'"' || c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
      return QStringLiteral("_Err_LineShape");
  return {};
}

std::optional<QByteArray> RunCommand(const QString &name) {
  if (!NameRefusal(name).isEmpty()) return std::nullopt;
  return ansi::encode(QStringLiteral("RUN \"") + name + QStringLiteral("\"\r\n"));
}

std::optional<QByteArray> KillCommand(Memory memory, const QString &name) {
  if (!NameRefusal(name).isEmpty()) return std::nullopt;
  const QString prefix = memory == Memory::Flash ? QStringLiteral("KILL F,\"") : QStringLiteral("KILL \"");
  return ansi::encode(prefix + name + QStringLiteral("\"\r\n"));
}

QByteArray KillAllCommand(Memory memory) {
  return memory == Memory::Flash ? QByteArrayLiteral("KILL F,\"*\"\r\n") : QByteArrayLiteral("KILL \"*\"\r\n");
}

QByteArray KillBothMemoriesCommand() { return QByteArrayLiteral("KILL \"*\"\r\nKILL F,\"*\"\r\n"); }

QByteArray DownloadPrefix(Memory memory) {
  return memory == Memory::Flash ? QByteArrayLiteral("DOWNLOAD F,") : QByteArrayLiteral("DOWNLOAD ");
}

QList<QByteArray> DownloadWrites(Memory memory, const QByteArray &file) {
  QList<QByteArray> writes{DownloadPrefix(memory)};
  // A 2500-byte file gives pieces of 1024, 1024 and 452 bytes; an empty file leaves the prefix
  // alone.
  for (qsizetype at = 0; at < file.size(); at += kPieceSize) writes << file.mid(at, kPieceSize);
  return writes;
}

QString EscapeText(const QString &line) {
  QString out = line;
  out.replace(QLatin1Char('"'), QLatin1String("\\[\"]"));
  return out;
}

QList<QByteArray> TextLabel(const QString &widthMm, const QString &heightMm, const QStringList &lines, bool vectorFont) {
  QList<QByteArray> writes;
  writes << QByteArray("CLS\r\n");
  writes << ansi::encode("SIZE " + widthMm + " mm," + heightMm + " mm\r\n");
  const QString magnification = vectorFont ? QStringLiteral("50,50") : QStringLiteral("1,1");
  // Lines stand at 10, 64, 118 and so on; an empty line still takes up its 54 dots.
  for (int i = 0; i < lines.size(); ++i) {
    // Built piece by piece, so "{0}" or "{1}" typed in a line stays as typed.
    const QString command = QStringLiteral("TEXT 10,") + QString::number(10 + 54 * i) + QStringLiteral(",\"9\",0,") +
                            magnification + QStringLiteral(",\"") + EscapeText(lines[i]) + QStringLiteral("\"\r\n");
    writes << ansi::encode(command);
  }
  writes << QByteArray("PRINT 1\r\n");
  return writes;
}

}  // namespace tspl
