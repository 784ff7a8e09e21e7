#include "ops/picture_download.h"

#include "link/printer_link.h"
#include "ops/file_manager_ops.h"
#include "storage/file_manager.h"
#include "storage/image_convert.h"
#include "storage/storage_figures.h"

namespace ops {

namespace {

Failure pictureFailure(const storage::PictureResult &r) {
  const auto cause = r.errorKey == QLatin1String("_E_ITW") ? Failure::Cause::Refused : Failure::Cause::Local;
  return Failure::of(cause, r.errorKey, 0, Failure::Shape::TextOnly).withDetail(r.detail).withFigures(r.figures);
}

// The way out of a picture too wide for `limit` dots: the largest factor, in tenths, at which a
// picture `sourceWidth` wide fits; a picture too wide even unscaled must be made narrower.
Phrase narrowerPicture(int sourceWidth, int limit) {
  const int tenths = sourceWidth > 0 ? static_cast<int>((qint64(limit) * 10) / sourceWidth) : 0;
  if (tenths < 10) return {QStringLiteral("_E_ITW_Narrower"), {QString::number(limit)}};
  // Tenths as the factor box writes them: "1.4".
  return {QStringLiteral("_E_ITW_Factor"), {QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10)}};
}

}  // namespace

Result<StoredFileSent> DownloadPicture(PrinterLink &link, const PictureDownload &download, const TransferHooks &hooks) {
  const Status held = HoldPort(link);
  if (!held.ok()) return held.failure();
  const QString name = storage::PicturePrinterSideName(download.picture);
  auto released = [&link, &name](Failure failure) {
    ReleasePort(link);
    // Stopped before the printer was asked to store anything: nothing was stored, and it says so.
    if (failure.cause == Failure::Cause::Cancelled && failure.key.isEmpty())
      failure = Failure::of(Failure::Cause::Cancelled, kCancelNothingStored, 0, Failure::Shape::TextOnly).withDetail(name);
    return failure;
  };

  const storage::PictureResult converted = storage::ImageToBitmap(download.picture, download.bitmap, download.factor);
  if (!converted.ok) return released(pictureFailure(converted));
  const Result<QString> dpi = GetHeldVariable(link, QStringLiteral("dpi"));
  if (!dpi.ok()) return released(dpi.failure());
  const std::optional<int> limit = storage::MaxPictureWidth(dpi.value());
  if (!limit)
    return released(
        Failure::of(Failure::Cause::BadAnswer, storage::kErrNotNumber, 0, Failure::Shape::TextOnly).withDetail(dpi.value()));
  const storage::PictureResult fits = storage::CheckImageWidth(download.bitmap, *limit);
  if (!fits.ok) {
    Failure refused = pictureFailure(fits);
    if (fits.errorKey == QLatin1String("_E_ITW")) refused.frame = narrowerPicture(converted.sourceSize.width(), *limit);
    return released(refused);
  }

  // Read only when it fits the storage the printer told.
  const Result<QByteArray> bytes = ReadFileToStore(download.bitmap, download.remainingCapacity);
  if (!bytes.ok()) {
    Failure failure = bytes.failure();
    if (failure.key == kErrStorageFull) failure.detail = download.picture;  // the user's file, not the scratch bitmap
    return released(failure);
  }
  return DownloadStoredFile(link,
                            {storage::kBitmapsKind, name, bytes.value(),
                             download.remainingCapacity, download.pacing},
                            hooks);
}

}  // namespace ops
