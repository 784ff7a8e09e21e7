#include "ops/picture_download.h"

#include "link/printer_link.h"
#include "ops/file_manager_ops.h"
#include "storage/file_manager.h"
#include "storage/image_convert.h"
#include "storage/storage_figures.h"

#include <QFile>

namespace ops {

namespace {

Failure pictureFailure(const storage::PictureResult &r) {
  const auto cause = r.errorKey == QLatin1String("_E_ITW") ? Failure::Cause::Refused : Failure::Cause::Local;
  return Failure::of(cause, r.errorKey, 0, Failure::Shape::TextOnly).withDetail(r.detail);
}

}  // namespace

Result<StoredFileSent> DownloadPicture(PrinterLink &link, const PictureDownload &download, const TransferHooks &hooks) {
  const Status held = HoldPort(link);
  if (!held.ok()) return held.failure();
  auto released = [&link](Failure failure) {
    ReleasePort(link);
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
  if (!fits.ok) return released(pictureFailure(fits));

  QFile file(download.bitmap);
  if (!file.open(QIODevice::ReadOnly))
    return released(Failure::of(Failure::Cause::Local, QStringLiteral("_E_IC"), 0, Failure::Shape::TextOnly).withDetail(download.bitmap + ": " + file.errorString()));
  const QByteArray bytes = file.readAll();
  return DownloadStoredFile(link,
                            {storage::kBitmapsKind, storage::PicturePrinterSideName(download.picture), bytes,
                             download.remainingCapacity, download.pacing},
                            hooks);
}

}  // namespace ops
