#include "storage/image_convert.h"

#include "base/input_file.h"
#include "base/file_save.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <vector>

namespace storage {
namespace {

const QString kErrConvert = QStringLiteral("_E_IC");
const QString kErrTooWide = QStringLiteral("_E_ITW");

PictureResult fail(const QString &key, const QString &detail = {}) { return {false, key, detail, {}, {}}; }

// Nearest integer, halves to the even neighbour, whatever the floating-point environment.
qint64 roundHalfEven(double v) {
  const double f = std::floor(v);
  const double diff = v - f;
  if (diff > 0.5) return static_cast<qint64>(f) + 1;
  if (diff < 0.5) return static_cast<qint64>(f);
  const qint64 i = static_cast<qint64>(f);
  return (i % 2 == 0) ? i : i + 1;
}

// Source index for each target index: floor((t + 0.5) × from / to), in exact integers.
std::vector<int> nearestMap(int from, int to) {
  std::vector<int> map(static_cast<size_t>(to));
  for (int t = 0; t < to; ++t) {
    const qint64 s = ((2 * qint64(t) + 1) * from) / (2 * qint64(to));
    map[static_cast<size_t>(t)] = static_cast<int>(std::min<qint64>(s, from - 1));
  }
  return map;
}

inline uchar overWhite(uint c, uint a) { return static_cast<uchar>((c * a + 255 * (255 - a) + 127) / 255); }

// The source in a 32-bit format that can be read pixel by pixel: with alpha when it has any.
QImage readableSource(const QImage &source) {
  return source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// One target row: the source pixel of each column by `cols`, put on white, as B, G, R bytes.
void sampleRow(const QRgb *in, const std::vector<int> &cols, bool alpha, uchar *out) {
  for (const int c : cols) {
    const QRgb p = in[c];
    const uint a = alpha ? static_cast<uint>(qAlpha(p)) : 255;
    if (a == 255) {
      out[0] = static_cast<uchar>(qBlue(p));
      out[1] = static_cast<uchar>(qGreen(p));
      out[2] = static_cast<uchar>(qRed(p));
    } else {
      out[0] = overWhite(static_cast<uint>(qBlue(p)), a);
      out[1] = overWhite(static_cast<uint>(qGreen(p)), a);
      out[2] = overWhite(static_cast<uint>(qRed(p)), a);
    }
    out += 3;
  }
}

// Bytes of pixel data of a 24-bit BMP: rows of 3 bytes a pixel, padded to 4 bytes.
qint64 bitmapRowSize(qint64 width) { return (3 * width + 3) & ~qint64(3); }
qint64 bitmapDataSize(const QSize &size) { return bitmapRowSize(size.width()) * size.height(); }

void putLe16(char *at, quint16 v) {
  at[0] = static_cast<char>(v & 0xFF);
  at[1] = static_cast<char>(v >> 8);
}

void putLe32(char *at, quint32 v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}



}  // namespace

bool IsConvertiblePicture(const QString &path) {
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0) return false;
  const QString ext = name.mid(dot).toLower();
  return ext == u".bmp" || ext == u".jpg" || ext == u".jpeg" || ext == u".png" || ext == u".gif";
}

QSize ScaledPictureSize(const QSize &source, float factor) {
  const double f = static_cast<double>(factor);
  const auto side = [f](int n) {
    const double v = n * f;
    if (!std::isfinite(v) || v < 0 || v > 1e9) return qint64(-1);
    return roundHalfEven(v);
  };
  const qint64 w = side(source.width()), h = side(source.height());
  if (w < 0 || h < 0 || w > INT_MAX || h > INT_MAX) return {};
  return QSize(static_cast<int>(w), static_cast<int>(h));
}

qint64 Bmp24FileSize(const QSize &target) {
  if (target.isEmpty() || bitmapDataSize(target) > kMaxBitmapPixelBytes) return -1;
  return 54 + bitmapDataSize(target);
}

bool WriteBmp24(const QImage &source, const QSize &target, const PutPiece &put) {
  const qint64 fileSize = Bmp24FileSize(target);
  if (source.isNull() || fileSize < 0) return false;
  const QImage src = readableSource(source);
  if (src.isNull()) return false;
  const qint64 w = target.width(), h = target.height();
  const qint64 dataSize = fileSize - 54;
  char header[54] = {};
  header[0] = 'B';
  header[1] = 'M';
  putLe32(header + 2, static_cast<quint32>(fileSize));
  putLe32(header + 10, 54);
  putLe32(header + 14, 40);
  putLe32(header + 18, static_cast<quint32>(w));
  putLe32(header + 22, static_cast<quint32>(h));  // positive: bottom-up
  putLe16(header + 26, 1);
  putLe16(header + 28, 24);
  putLe32(header + 30, 0);  // no compression
  putLe32(header + 34, static_cast<quint32>(dataSize));
  putLe32(header + 38, 2835);  // 72 dots per inch, as most writers state
  putLe32(header + 42, 2835);
  if (!put(header, sizeof header)) return false;

  // Sampled a batch of rows at a time into one small buffer: neither a scaled copy of the
  // picture nor the whole file is ever held in memory.
  const qint64 rowSize = bitmapRowSize(w);
  const qint64 rowsPerBatch = std::max<qint64>(1, (qint64(256) << 10) / rowSize);
  std::vector<uchar> batch(static_cast<size_t>(rowSize * std::min(rowsPerBatch, h)));
  const std::vector<int> cols = nearestMap(src.width(), target.width());
  const std::vector<int> rows = nearestMap(src.height(), target.height());
  const bool alpha = src.hasAlphaChannel();
  for (qint64 first = 0; first < h; first += rowsPerBatch) {
    const qint64 count = std::min(rowsPerBatch, h - first);
    for (qint64 i = 0; i < count; ++i) {
      const qint64 y = h - 1 - (first + i);  // the file's first row is the picture's last
      uchar *row = batch.data() + i * rowSize;
      sampleRow(reinterpret_cast<const QRgb *>(src.constScanLine(rows[static_cast<size_t>(y)])), cols, alpha, row);
      std::memset(row + 3 * w, 0, static_cast<size_t>(rowSize - 3 * w));
    }
    if (!put(reinterpret_cast<const char *>(batch.data()), count * rowSize)) return false;
  }
  return true;
}

QByteArray EncodeBmp24(const QImage &source, const QSize &target) {
  const qint64 fileSize = Bmp24FileSize(target);
  if (source.isNull() || fileSize < 0) return {};
  QByteArray bmp;
  bmp.reserve(static_cast<qsizetype>(fileSize));
  const bool made = WriteBmp24(source, target, [&bmp](const char *data, qint64 length) {
    bmp.append(data, static_cast<qsizetype>(length));
    return true;
  });
  return made ? bmp : QByteArray();
}

PictureResult ImageToBitmap(const QString &sourcePath, const QString &targetPath, float factor) {
  // The picture is read whole and bounded before the reader sees it: a device or a pipe named
  // like a picture is refused, not read for ever.
  auto read = ReadInputFile(sourcePath, kLargestPrinterFile);
  if (const auto *refused = std::get_if<InputFileProblem>(&read)) return fail(refused->key, refused->detail);
  if (!IsConvertiblePicture(sourcePath)) return fail(kErrConvert);

  QBuffer bytes(&std::get<QByteArray>(read));
  bytes.open(QIODevice::ReadOnly);
  QImageReader reader(&bytes);
  reader.setAutoTransform(false);
  const QImage source = reader.read();
  if (source.isNull()) return fail(kErrConvert, reader.errorString());

  const QSize size = ScaledPictureSize(source.size(), factor);
  const qint64 fileSize = Bmp24FileSize(size);
  if (fileSize < 0)
    return fail(kErrConvert, QStringLiteral("The converted picture would be %1 x %2 pixels.")
                                 .arg(size.isValid() ? size.width() : -1)
                                 .arg(size.isValid() ? size.height() : -1));
  // The bitmap is a scratch file, made again for every download: written straight from the
  // picture and not waited for on the disk.
  bool fileRefused = false, outOfMemory = false;
  const auto pieces = [&](const PutPiece &put) {
    const PutPiece tracked = [&](const char *data, qint64 length) {
      fileRefused = fileRefused || !put(data, length);
      return !fileRefused;
    };
    try {
      if (WriteBmp24(source, size, tracked)) return true;
    } catch (const std::bad_alloc &) {
    }
    outOfMemory = !fileRefused;  // the only other way the picture is not made whole
    return false;
  };
  QString error;
  PictureResult made =
      SaveFileSafely(targetPath, fileSize, pieces, &error, FileSystemCalls::scratch())
          ? PictureResult{true, {}, {}, {}, {}}
          : fail(kErrConvert, outOfMemory ? QStringLiteral("Not enough memory to convert the picture.") : error);
  made.sourceSize = source.size();
  return made;
}

PictureResult CheckImageWidth(const QString &bitmapPath, int maxWidth) {
  if (const auto refused = CheckInputFile(bitmapPath, kLargestPrinterFile)) return fail(refused->key, refused->detail);
  QImageReader reader(bitmapPath, "bmp");
  reader.setAutoDetectImageFormat(false);  // read as a BMP, nothing else
  const QSize size = reader.size();
  if (!size.isValid()) return fail(kErrConvert, reader.errorString());
  if (size.width() > maxWidth) {
    PictureResult tooWide = fail(kErrTooWide);
    tooWide.figures = QStringList{QString::number(size.width()), QString::number(maxWidth)};
    return tooWide;
  }
  return {true, {}, {}, {}, {}};
}

}  // namespace storage
