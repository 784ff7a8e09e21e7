// Pictures from outside: whatever bytes a chosen file holds, the conversion either writes a
// whole BMP of the scaled size with consistent headers, or fails and leaves the earlier file as
// it was.
#include "fuzz_support.h"
#include "storage/image_convert.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

namespace {
quint32 le32(const QByteArray &b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 le16(const QByteArray &b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // A picture that claims to be huge is refused by the reader rather than exhausting the run.
  static const bool limited = [] {
    QImageReader::setAllocationLimit(16);
    return true;
  }();
  (void)limited;
  static QTemporaryDir folder(fuzz::scratchFolder());
  static const char *const extensions[] = {".bmp", ".PNG", ".jpg", ".jpeg", ".gif"};

  fuzz::Input in(data, size);
  const char *extension = extensions[in.byte() % 5];
  const float factor = 0.25f + static_cast<float>(in.byte()) / 128.0f;  // 0.25 to 2.24
  const QByteArray picture = in.rest();

  const QString source = folder.path() + "/in" + extension;
  const QString target = folder.path() + "/CBT.bmp";
  {
    QFile f(source);
    fuzz::check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(picture) == picture.size(),
                "the scratch file is written");
  }
  const QByteArray earlier("an earlier picture");
  {
    QFile f(target);
    fuzz::check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(earlier) == earlier.size(),
                "the earlier target is written");
  }

  const storage::PictureResult r = storage::ImageToBitmap(source, target, factor);
  QFile out(target);
  fuzz::check(out.open(QIODevice::ReadOnly), "the target is still there");
  const QByteArray bmp = out.readAll();
  if (!r.ok) {
    fuzz::check(bmp == earlier, "a failed conversion leaves the earlier file");
    fuzz::check(r.errorKey == "_E_IC", "a picture that does not convert says so");
    return 0;
  }
  QImageReader reader(source);
  reader.setAutoTransform(false);
  const QSize scaled = storage::ScaledPictureSize(reader.read().size(), factor);
  fuzz::check(bmp.size() >= 54 && bmp.startsWith("BM"), "a BMP file header");
  const qint64 stride = (qint64(scaled.width()) * 3 + 3) / 4 * 4;
  fuzz::check(le32(bmp, 2) == quint32(bmp.size()) && le32(bmp, 10) == 54 && le32(bmp, 14) == 40,
              "file size and header sizes agree");
  fuzz::check(qint32(le32(bmp, 18)) == scaled.width() && qint32(le32(bmp, 22)) == scaled.height(),
              "the picture has the scaled size, bottom-up");
  fuzz::check(le16(bmp, 28) == 24 && le32(bmp, 30) == 0, "uncompressed 24-bit");
  fuzz::check(bmp.size() == 54 + stride * scaled.height(), "rows padded to 4 bytes, nothing more");
  return 0;
}
