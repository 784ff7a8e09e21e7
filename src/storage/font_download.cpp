/*
 * Maps between the font window's rows and the joined form the printer uses, a three-character
 * number directly followed by a file name: ParseFontList cuts it apart, and FontPrinterSideName
 * and BuildFontTestLabel put it together.
 */
#include "storage/font_download.h"

#include "base/ansi_codepage.h"
#include "printer/zpl.h"

#include <QFileInfo>

namespace storage {

QStringList FontNumbers() {
  QStringList numbers;
  for (int i = 1; i <= 99; ++i) numbers << QStringLiteral("V%1").arg(i, 2, 10, QLatin1Char('0'));
  return numbers;
}

std::optional<QList<FontRow>> ParseFontList(const QString &reply) {
  if (reply.isEmpty()) return std::nullopt;
  QList<FontRow> rows;
  // A piece shorter than three characters goes wholly into the number, so joining both fields
  // always gives the piece back.
  for (const QString &piece : reply.split(u',', Qt::KeepEmptyParts)) rows << FontRow{piece.left(3), piece.mid(3)};
  return rows;
}

QString FontPrinterSideName(const QString &fontNumber, const QString &chosenPath) {
  return fontNumber + QFileInfo(chosenPath).fileName();
}

QByteArray BuildFontTestLabel(const FontRow &font, const QString &text) {
  return zpl::FontTestLabel(font.number + font.fileName, text);
}

QStringList UserFontCharsets() { return {"GBK", "BIG5", "JIS", "EUC", "ASCII"}; }

QString UserFontDownloadArgument(const QString &charset) { return charset.toLower(); }

}  // namespace storage
