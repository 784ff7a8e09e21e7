#pragma once
// Pictures made ready for a printer's bitmap store: BMP, JPEG, PNG and GIF (first frame) decoded,
// enlarged by a factor with nearest-pixel sampling, transparent parts put on white, and written
// as an uncompressed bottom-up 24-bit BMP. Also the width check against the printer's limit.
// Qt Gui for the image readers; no windows. Nothing here shows a message: failures come back as
// language keys with the failure's own message as detail.
#include "base/file_save.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace storage {

struct PictureResult {
  bool ok = false;
  // The refusals of app/input_file.h ("_Err_FileNotExist", "_Err_FileNotRegular", "_Err_FileTooLarge",
  // "_Err_ReadFile": the source or bitmap is not a file that can be read), "_E_IC" (not a picture
  // we convert, cannot be decoded, cannot be written), "_E_ITW" (wider than the printer allows).
  QString errorKey;
  QString detail;  // the failure's own message, when there is one
  QStringList figures;  // "_E_ITW": the bitmap's width and the limit
  QSize sourceSize;     // ImageToBitmap: the picture's size before scaling, once it was decoded
};

// ".bmp", ".jpg", ".jpeg", ".png" or ".gif", in any letter case.
bool IsConvertiblePicture(const QString &path);

// Source size times the factor, each side to the nearest integer with halves to the even
// neighbour (101 × 1.5 = 151.5 -> 152). The factor is taken as the 32-bit float it is.
QSize ScaledPictureSize(const QSize &source, float factor);

// `source` scaled to `target` by nearest pixel, as an uncompressed BMP. Column x takes source
// column floor((x + 0.5) × w / W'), rows likewise, with no smoothing (equal sizes copy the
// picture); transparent pixels are composed over white, each colour becoming
// (c × a + 255 × (255 - a)) / 255, rounded. The file: 14-byte file header, 40-byte information
// header, 24 bits per pixel, rows bottom-up and padded to 4 bytes with zeros. Empty for a null
// picture, an empty target or more than kMaxBitmapPixelBytes of pixel data.
QByteArray EncodeBmp24(const QImage &source, const QSize &target);
// The same file handed to `put` piece by piece (header, then batches of rows); false when `put`
// refuses a piece or the picture cannot be made. Bmp24FileSize is its size in bytes (-1 when it
// would be empty or too large).
bool WriteBmp24(const QImage &source, const QSize &target, const PutPiece &put);
qint64 Bmp24FileSize(const QSize &target);
inline QByteArray EncodeBmp24(const QImage &image) { return EncodeBmp24(image, image.size()); }

// Converts the picture at `sourcePath` into a BMP at `targetPath`, its sides times `factor`.
// The target is replaced only by a complete file: on any failure an earlier file stays.
PictureResult ImageToBitmap(const QString &sourcePath, const QString &targetPath, float factor);

// Whether the BMP at `bitmapPath` is at most `maxWidth` pixels wide.
PictureResult CheckImageWidth(const QString &bitmapPath, int maxWidth);

// Largest picture the conversion makes, in bytes of pixel data.
inline constexpr qint64 kMaxBitmapPixelBytes = qint64(1) << 30;

}  // namespace storage
