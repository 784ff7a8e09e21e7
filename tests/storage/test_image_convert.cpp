/*
 * Converts generated pictures with ImageToBitmap and compares the resulting BMP files, byte fields
 * and pixels alike, with a separately written reference. The helpers build sources with known
 * pixels, the fixture saves them in a temporary folder, readBmp checks the header and padding of
 * the result, and mismatches compares its pixels with expectedPixel. The size has to be asserted
 * between those last two steps, because mismatches takes the target size from the BMP itself.
 * Other tests cover the rounding of scaled sizes, the error keys, the replacement of an existing
 * target and the width limit.
 */
#include "storage/image_convert.h"

#include "support/fakes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace storage;

namespace {

// A picture whose neighbouring pixels all differ, so a wrong source column or row shows.
QImage pattern(int w, int h, QImage::Format format = QImage::Format_RGB32) {
  QImage img(w, h, QImage::Format_ARGB32);
  // Red and blue repeat after 256 columns, so green adds x / 256: columns 0 and 256 would
  // otherwise be equal, and a source column wrong by 256 would pass in the 4000-wide cases.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 7) % 256, (y * 13 + x / 256) % 256, (x * 3 + y * 5) % 256));
  return img.convertToFormat(format);
}

// The same with alpha falling from opaque to clear across the picture.
QImage patternWithAlpha(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  // Alpha is 255 in column 0 and 0 in the last one; at width 64, column 63 gives 255 - 63 * 255 /
  // 63 = 0. The std::max keeps a picture one pixel wide from dividing by zero.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixel(x, y, qRgba((x * 7) % 256, (y * 13) % 256, 200, 255 - (x * 255) / std::max(1, w - 1)));
  return img;
}

// Every third pixel is black, moved one column right on each row: x = 0, 3, 6 in row 0, then 1, 4,
// 7 in row 1. A skipped or repeated row therefore shows.
QImage monoPattern(int w, int h) {
  QImage img(w, h, QImage::Format_Mono);
  // In an indexed format setPixel stores a table index, not a colour, so the table fixes that 0 is
  // white and 1 is black.
  img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, (x + 2 * y) % 3 == 0 ? 1 : 0);
  return img;
}

// The red part of each table entry equals its index, so no two entries share a colour and a wrong
// index can't go unnoticed.
QImage paletteImage(int w, int h) {
  QImage img(w, h, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (int i = 0; i < 256; ++i) table << qRgb(i, 255 - i, (i * 37) % 256);
  img.setColorTable(table);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, static_cast<uint>((x * 5 + y) % 256));
  return img;
}

// What a conversion must make of `source`: the nearest-pixel mapping written out in floating
// point, each pixel put on white by its alpha.
QRgb expectedPixel(const QImage &source, int x, int y, int targetW, int targetH) {
  // Samples at the centre of the target pixel. For 101 columns scaled to 152, x = 0 gives 0.33, so
  // column 0, and x = 151 gives 100.66, so column 100. As x + 0.5 stays below targetW, the result
  // never reaches source.width().
  const int sx = static_cast<int>(std::floor((x + 0.5) * source.width() / targetW));
  const int sy = static_cast<int>(std::floor((y + 0.5) * source.height() / targetH));
  const QRgb p = source.pixel(sx, sy);
  const int a = qAlpha(p);
  // Adding 127 before the division rounds to the nearest value. Alpha 255 returns c unchanged and
  // alpha 0 gives 255; c = 200 at alpha 128 gives 58112 / 255 = 227.
  const auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
  return qRgb(over(qRed(p)), over(qGreen(p)), over(qBlue(p)));
}

// Little-endian, built from the highest byte down. The cast to uchar matters: a byte above 127 in
// a signed char would be sign-extended and overwrite the higher bits.
quint32 le32(const QByteArray &b, int at) {
  quint32 v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uchar>(b.at(at + i));
  return v;
}
int le16(const QByteArray &b, int at) { return static_cast<uchar>(b.at(at)) | static_cast<uchar>(b.at(at + 1)) << 8; }

// A BMP file as our printers read it, checked field by field; pixels read bottom-up from the bytes.
struct Bmp {
  int width = 0, height = 0;
  QByteArray bytes;
  QRgb pixel(int x, int y) const {
    // Rows are padded to a multiple of 4 bytes: 101 pixels take 303 bytes and a row of 304.
    const int row = (3 * width + 3) & ~3;
    // Pixel data begins after the 54 header bytes with the bottom row, so y is mirrored. Each
    // pixel is stored as blue, green, red, hence the reversed offsets in the next line.
    const int at = 54 + (height - 1 - y) * row + 3 * x;
    return qRgb(static_cast<uchar>(bytes[at + 2]), static_cast<uchar>(bytes[at + 1]), static_cast<uchar>(bytes[at]));
  }
};

// Uses EXPECT checks because the fatal ASSERT macros work only in functions returning void. A
// wrong field is reported and reading goes on.
Bmp readBmp(const QString &path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  Bmp bmp;
  bmp.bytes = f.readAll();
  const QByteArray &b = bmp.bytes;
  // Also catches a file that failed to open, since readAll then gives nothing. The early return
  // keeps the field reads below inside the array; the caller sees a picture of 0 x 0 and fails its
  // size check.
  if (b.size() < 54) {
    ADD_FAILURE() << "not a BMP";
    return {};
  }
  bmp.width = static_cast<int>(le32(b, 18));
  bmp.height = static_cast<int>(le32(b, 22));
  const int row = (3 * bmp.width + 3) & ~3;
  EXPECT_EQ(b.left(2), QByteArray("BM"));
  EXPECT_EQ(le32(b, 2), static_cast<quint32>(b.size()));
  EXPECT_EQ(le32(b, 10), 54u);
  EXPECT_EQ(le32(b, 14), 40u);
  EXPECT_GT(bmp.height, 0);  // bottom-up
  EXPECT_EQ(le16(b, 26), 1);
  EXPECT_EQ(le16(b, 28), 24);
  EXPECT_EQ(le32(b, 30), 0u);  // uncompressed
  EXPECT_EQ(b.size(), 54 + row * bmp.height);
  // The padding must be zero: a width of 30 uses 90 bytes of a 92-byte row, so bytes 90 and 91 are
  // checked.
  for (int y = 0; y < bmp.height; ++y)
    for (int p = 3 * bmp.width; p < row; ++p) EXPECT_EQ(b.at(54 + y * row + p), '\0');
  return bmp;
}

// Counts the pixels that differ from the reference, reporting the first few.
int mismatches(const Bmp &bmp, const QImage &source) {
  // An empty Bmp has no pixels to compare and returns 0, so a zero here means something only once
  // the size has been checked.
  int bad = 0;
  for (int y = 0; y < bmp.height; ++y)
    for (int x = 0; x < bmp.width; ++x) {
      const QRgb want = expectedPixel(source, x, y, bmp.width, bmp.height);
      const QRgb got = bmp.pixel(x, y);
      // The counter rises only for a differing pixel, because && stops before it otherwise. The
      // count stays complete while no more than three failures are printed.
      if (want != got && ++bad <= 3)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " instead of " << want;
    }
  return bad;
}

// Bits per pixel of a BMP file, to be sure a source really is the kind a case names.
int bmpDepth(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  return le16(f.read(30), 28);
}

// A two-frame GIF of 4 x 3 with a four-colour table; in the first frame index 3 is transparent.
QByteArray twoFrameGif(const QList<int> &frame1, const QList<int> &frame2) {
  QByteArray g("GIF89a");
  const auto u16 = [&g](int v) {
    g += static_cast<char>(v & 0xFF);
    g += static_cast<char>(v >> 8);
  };
  u16(4);
  u16(3);
  g += "\x91";  // global colour table of 4 entries
  // The length is given explicitly here and below because the data holds zero bytes, at which a
  // plain literal would end.
  g += QByteArray("\x00\x00", 2);
  g += QByteArray("\xFF\x00\x00" "\x00\xFF\x00" "\x00\x00\xFF" "\x10\x20\x30", 12);
  g += QByteArray("\x21\xFF\x0B" "NETSCAPE2.0" "\x03\x01\x00\x00\x00", 19);
  const auto frame = [&](const QList<int> &pixels, bool transparent) {
    g += QByteArray("\x21\xF9\x04", 3);
    // The lowest bit turns transparency on; the index it applies to is the 3 written after the
    // delay.
    g += static_cast<char>(transparent ? 0x05 : 0x04);
    u16(10);
    g += static_cast<char>(3);
    g += '\0';
    g += ',';
    u16(0);
    u16(0);
    u16(4);
    u16(3);
    g += '\0';
    g += '\x02';  // LZW minimum code size
    // 3-bit codes only: a clear code before every second pixel keeps the table from growing.
    QList<int> codes;
    // With a minimum code size of 2, code 4 clears the table and 5 ends the data. Twelve pixels
    // need 6 clears, 12 pixel codes and the end: 19 codes or 57 bits.
    for (int i = 0; i < pixels.size(); ++i) {
      if (i % 2 == 0) codes << 4;
      codes << pixels[i];
    }
    codes << 5;
    QByteArray data;
    // Codes are packed from the lowest bit up. Codes 4, 0, 1 make 4 + 0 + 64, so the first byte is
    // 0x44 and one bit is carried over.
    int acc = 0, bits = 0;
    for (int c : codes) {
      acc |= c << bits;
      bits += 3;
      while (bits >= 8) {
        data += static_cast<char>(acc & 0xFF);
        acc >>= 8;
        bits -= 8;
      }
    }
    // Writes the last bits that don't fill a byte; 57 bits become 8 bytes. The data goes out as
    // one block with a one-byte length, so it must stay within 255 bytes, and a zero length then
    // closes it.
    if (bits > 0) data += static_cast<char>(acc & 0xFF);
    g += static_cast<char>(data.size());
    g += data;
    g += '\0';
  };
  frame(frame1, true);
  frame(frame2, false);
  g += ';';
  return g;
}

// Each test has its own temporary folder, so files of one test can't affect another.
class ImageConvertTest : public ::testing::Test {
 protected:
  QString path(const QString &name) const { return dir.filePath(name); }
  // The format is passed apart from the name, so a test can store PNG data under another
  // extension. A negative quality leaves the writer's default.
  QString save(const QImage &img, const QString &name, const char *format, int quality = -1) {
    QImageWriter w(path(name), format);
    if (quality >= 0) w.setQuality(quality);
    EXPECT_TRUE(w.write(img)) << w.errorString().toStdString();
    return path(name);
  }
  QString saveBytes(const QByteArray &bytes, const QString &name) {
    QFile f(path(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path(name);
  }
  QStringList entries() const {
    // Hidden files are included so that a leftover temporary file with a leading dot would show;
    // folders are left out. The sort is case-sensitive, which puts CBT.bmp before broken.gif.
    QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
  }
  QTemporaryDir dir;
};

}  // namespace

TEST(ScaledPictureSize, SidesTimesTheFactorWithHalvesToTheEvenNeighbour) {
  struct Case {
    QSize source;
    float factor;
    QSize target;
  };
  // The halves that tell this rounding from rounding up are 1 * 2.5 = 2.5 to 2, 5 * 2.5 = 12.5 to
  // 12 and 7 * 1.5 = 10.5 to 10. A factor of 0 gives 0 x 0, which QSize still counts as valid,
  // unlike the results for NaN and a negative factor below.
  const Case cases[] = {
      {{100, 50}, 1.5f, {150, 75}}, {{101, 50}, 1.5f, {152, 75}},    {{1, 1}, 2.5f, {2, 2}},
      {{3, 5}, 2.5f, {8, 12}},      {{1000, 1}, 2.5f, {2500, 2}},    {{221, 7}, 1.5f, {332, 10}},
      {{221, 7}, 3.0f, {663, 21}},  {{4000, 3000}, 1.0f, {4000, 3000}}, {{864, 1}, 1.0f, {864, 1}},
      {{7, 7}, 0.0f, {0, 0}},
  };
  for (const Case &c : cases) EXPECT_EQ(ScaledPictureSize(c.source, c.factor), c.target) << c.factor;
  EXPECT_FALSE(ScaledPictureSize({10, 10}, std::nanf("")).isValid());
  EXPECT_FALSE(ScaledPictureSize({10, 10}, -1.0f).isValid());
}

TEST_F(ImageConvertTest, EveryTargetPixelIsTheMappedSourcePixel) {
  struct Case {
    const char *name;
    QImage source;
    const char *format;
    float factor;
    QSize target;
    int sourceDepth;  // bits per pixel of a BMP source, 0 for other formats
  };
  const Case cases[] = {
      {"1x1 png at 1.0", pattern(1, 1), "png", 1.0f, {1, 1}, 0},
      {"1x1 png at 3.0", pattern(1, 1), "png", 3.0f, {3, 3}, 0},
      {"101x50 png at 1.5", pattern(101, 50), "png", 1.5f, {152, 75}, 0},
      {"1000x1 png at 2.5", pattern(1000, 1), "png", 2.5f, {2500, 2}, 0},
      {"221 wide at 1.0", pattern(221, 9), "png", 1.0f, {221, 9}, 0},
      {"221 wide at 1.5", pattern(221, 9), "png", 1.5f, {332, 14}, 0},
      {"221 wide at 3.0", pattern(221, 9), "png", 3.0f, {663, 27}, 0},
      {"4000 wide at 1.0", pattern(4000, 3), "png", 1.0f, {4000, 3}, 0},
      {"4000 wide at 1.5", pattern(4000, 3), "png", 1.5f, {6000, 4}, 0},
      {"4000 wide at 3.0", pattern(4000, 3), "png", 3.0f, {12000, 9}, 0},
      {"1-bit bmp at 1.0", monoPattern(37, 11), "bmp", 1.0f, {37, 11}, 1},
      {"1-bit bmp at 2.5", monoPattern(37, 11), "bmp", 2.5f, {92, 28}, 1},
      {"8-bit palette bmp at 1.5", paletteImage(61, 17), "bmp", 1.5f, {92, 26}, 8},
      {"24-bit bmp at 2.0", pattern(45, 13), "bmp", 2.0f, {90, 26}, 24},
      {"png with alpha at 1.0", patternWithAlpha(64, 5), "png", 1.0f, {64, 5}, 0},
      {"png with alpha at 2.5", patternWithAlpha(64, 5), "png", 2.5f, {160, 12}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString source = save(c.source, QStringLiteral("in.") + c.format, c.format);
    // Confirms the writer kept the 1-bit, 8-bit or 24-bit form; otherwise the case would pass
    // without testing that kind of source.
    if (c.sourceDepth) {
      ASSERT_EQ(bmpDepth(source), c.sourceDepth);
    }
    const QString target = path("CBT.bmp");
    const PictureResult r = ImageToBitmap(source, target, c.factor);
    ASSERT_TRUE(r.ok) << r.errorKey.toStdString() << " " << r.detail.toStdString();
    const Bmp bmp = readBmp(target);
    ASSERT_EQ(QSize(bmp.width, bmp.height), c.target);
    // PNG and BMP are lossless, so the picture in memory can serve as the reference for what was
    // read from disk.
    EXPECT_EQ(mismatches(bmp, c.source), 0);
  }
}

TEST_F(ImageConvertTest, JpegIsMappedFromItsDecodedPixelsWhateverTheExtensionCase) {
  const QImage original = pattern(120, 40);
  for (const QString &name : {QString("photo.jpg"), QString("PHOTO.JPG"), QString("photo.jpeg")}) {
    SCOPED_TRACE(name.toStdString());
    const QString source = save(original, name, "jpeg", 90);
    // JPEG changes pixels when saving, so the reference is the decoded file and not the original
    // pattern.
    const QImage decoded = QImageReader(source).read();
    ASSERT_FALSE(decoded.isNull());
    ASSERT_TRUE(ImageToBitmap(source, path("CBT.bmp"), 1.5f).ok);
    const Bmp bmp = readBmp(path("CBT.bmp"));
    ASSERT_EQ(QSize(bmp.width, bmp.height), QSize(180, 60));
    EXPECT_EQ(mismatches(bmp, decoded), 0);
  }
}

TEST_F(ImageConvertTest, AnimatedGifGivesItsFirstFrameWithTransparencyOnWhite) {
  // Index 3 stands at positions 3 and 8, the pixels expected to turn white. The second frame is
  // all blue, so using it instead would show at once.
  const QList<int> first{0, 1, 2, 3, 1, 1, 2, 2, 3, 0, 0, 0};
  const QList<int> second{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  const QString source = saveBytes(twoFrameGif(first, second), "anim.gif");
  QImageReader reader(source);
  ASSERT_GE(reader.imageCount(), 2) << "the test picture must be animated";

  ASSERT_TRUE(ImageToBitmap(source, path("CBT.bmp"), 2.0f).ok);
  const Bmp bmp = readBmp(path("CBT.bmp"));
  ASSERT_EQ(QSize(bmp.width, bmp.height), QSize(8, 6));
  // The last colour is white although the table holds another colour for index 3, because that
  // index is transparent in the first frame.
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(bmp.pixel(x, y), colours[first[(y / 2) * 4 + x / 2]]) << x << "," << y;
}

TEST_F(ImageConvertTest, RefusalsCarryThePicturesKeys) {
  EXPECT_EQ(ImageToBitmap(path("missing.png"), path("CBT.bmp"), 1.0f).errorKey, "_Err_FileNotExist");

  const QString tif = save(pattern(4, 4), "in.tif", "png");  // a picture, but not an extension we take
  const PictureResult ext = ImageToBitmap(tif, path("CBT.bmp"), 1.0f);
  EXPECT_EQ(ext.errorKey, "_E_IC");
  EXPECT_TRUE(ext.detail.isEmpty());

  // The signature is right and the rest is not, so the extension is accepted and decoding fails.
  // The detail text sets this apart from the refused extension, which has the same key and no
  // detail.
  const QString broken = saveBytes("\x89PNG\r\n\x1A\n garbage", "broken.png");
  const PictureResult bad = ImageToBitmap(broken, path("CBT.bmp"), 1.0f);
  EXPECT_EQ(bad.errorKey, "_E_IC");
  EXPECT_FALSE(bad.detail.isEmpty());

  const QString fine = save(pattern(4, 4), "fine.png", "png");
  EXPECT_EQ(ImageToBitmap(fine, path("CBT.bmp"), 0.0f).errorKey, "_E_IC");
  // The refused size must be named in the detail: 4 * 20000 = 80000 per side.
  const PictureResult huge = ImageToBitmap(fine, path("CBT.bmp"), 20000.0f);  // 80000 x 80000 pixels
  EXPECT_EQ(huge.errorKey, "_E_IC");
  EXPECT_TRUE(huge.detail.contains("80000"));
  // None of the five refusals above may have created the target.
  EXPECT_FALSE(QFile::exists(path("CBT.bmp")));
}

TEST_F(ImageConvertTest, TheTargetIsReplacedWholeOrNotAtAll) {
  const QString target = path("CBT.bmp");
  const QByteArray old("an older bitmap");
  saveBytes(old, "CBT.bmp");
  const QString fine = save(pattern(30, 20), "fine.png", "png");
  // Only the signature of a GIF, so reading the source fails while a target already exists.
  const QString broken = saveBytes("GIF89a", "broken.gif");

  EXPECT_FALSE(ImageToBitmap(broken, target, 1.0f).ok);
  QFile f(target);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), old);
  f.close();

  // A target that cannot be replaced (a folder in its place, a missing folder) is reported.
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.bmp"));
  // The source is good here, so the failure comes from writing the target; the folder must survive
  // it.
  const PictureResult onFolder = ImageToBitmap(fine, path("folder.bmp"), 1.0f);
  EXPECT_EQ(onFolder.errorKey, "_E_IC");
  EXPECT_FALSE(onFolder.detail.isEmpty());
  EXPECT_TRUE(QFileInfo(path("folder.bmp")).isDir());
  EXPECT_EQ(ImageToBitmap(fine, path("no/such/folder/CBT.bmp"), 1.0f).errorKey, "_E_IC");

  ASSERT_TRUE(ImageToBitmap(fine, target, 1.0f).ok);
  EXPECT_EQ(readBmp(target).width, 30);
  // No temporary file is left behind, after a failure or a success.
  EXPECT_EQ(entries(), (QStringList{"CBT.bmp", "broken.gif", "fine.png"}));
}

TEST_F(ImageConvertTest, CheckImageWidthAgainstThePrintersLimit) {
  const auto bmpOfWidth = [&](int w) {
    const QString p = path(QStringLiteral("w%1.bmp").arg(w));
    // saveBytes adds the folder itself, so it gets only the file name and not the full path.
    saveBytes(EncodeBmp24(pattern(w, 2)), QFileInfo(p).fileName());
    return p;
  };
  struct Case {
    int width, limit;
    const char *key;
  };
  // The limit is inclusive: 864 passes at 864 and 865 is refused. An empty key stands for success.
  const Case cases[] = {{864, 864, ""}, {865, 864, "_E_ITW"}, {1248, 1248, ""}, {1249, 1248, "_E_ITW"}, {1, 864, ""}};
  for (const Case &c : cases) {
    const PictureResult r = CheckImageWidth(bmpOfWidth(c.width), c.limit);
    EXPECT_EQ(r.ok, QString(c.key).isEmpty()) << c.width;
    EXPECT_EQ(r.errorKey, c.key) << c.width;
  }
  EXPECT_EQ(CheckImageWidth(path("none.bmp"), 864).errorKey, "_Err_FileNotExist");
  // A PNG under a .bmp name is refused, so the content has to be a BMP and the extension isn't
  // enough.
  const QString notBmp = save(pattern(10, 10), "png-inside.bmp", "png");
  EXPECT_EQ(CheckImageWidth(notBmp, 864).errorKey, "_E_IC");
}
