#pragma once
// Pictures for the file-manager tests and what the printer must receive for them: the
// nearest-pixel mapping written out in floating point, independent of the converter's code.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <cmath>

namespace picture_reference {

// A picture whose neighbouring pixels all differ, so a wrong source column or row shows.
inline QImage Pattern(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, (x * 3 + y * 5) % 256));
  return img;
}

// Empty when `bmp` is the uncompressed 24-bit bottom-up BMP of `source` scaled to
// targetW × targetH by the mapping x <- floor((x + 0.5) × w / W'); else what differs first.
inline QString CompareWithReference(const QByteArray &bmp, const QImage &source, int targetW, int targetH) {
  auto le = [&bmp](int at, int bytes) {
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<quint8>(bmp.at(at + i));
    return v;
  };
  if (bmp.size() < 54 || !bmp.startsWith("BM")) return QStringLiteral("not a BMP file");
  if (le(18, 4) != quint32(targetW) || le(22, 4) != quint32(targetH))
    return QStringLiteral("size %1 x %2").arg(le(18, 4)).arg(static_cast<qint32>(le(22, 4)));
  if (le(28, 2) != 24 || le(30, 4) != 0) return QStringLiteral("not 24-bit uncompressed");
  const int rowSize = (3 * targetW + 3) & ~3;
  if (bmp.size() != 54 + rowSize * targetH) return QStringLiteral("file size %1").arg(bmp.size());
  for (int y = 0; y < targetH; ++y) {
    const int sy = static_cast<int>(std::floor((y + 0.5) * source.height() / targetH));
    const char *row = bmp.constData() + 54 + (targetH - 1 - y) * rowSize;  // bottom-up
    for (int x = 0; x < targetW; ++x) {
      const int sx = static_cast<int>(std::floor((x + 0.5) * source.width() / targetW));
      const QRgb want = source.pixel(sx, sy);
      const QRgb got = qRgb(static_cast<quint8>(row[3 * x + 2]), static_cast<quint8>(row[3 * x + 1]),
                            static_cast<quint8>(row[3 * x]));
      if (got != (want | 0xFF000000u)) return QStringLiteral("pixel %1,%2").arg(x).arg(y);
    }
  }
  return {};
}

}  // namespace picture_reference
