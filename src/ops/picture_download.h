#pragma once
// Storing a picture in a variable-protocol printer, the file manager's and labelctl's one way: the
// picture converted to the printer's bitmap, held against the width the printer takes, then stored
// as a "bitmaps" file. It needs Qt's image readers, so it lives in the picture library beside the
// conversion, not in the Qt-Core-only core.
#include "ops/transfer.h"

#include <QString>
#include <optional>

class PrinterLink;

namespace ops {

struct PictureDownload {
  QString picture;  // the file the user chose; its name gives the stored one (NAME.bmp)
  QString bitmap;   // where the converted bitmap is written (a scratch file)
  float factor = 1.0f;
  std::optional<qint64> remainingCapacity;  // as in StoredFileDownload
  storage::Pacing pacing = storage::Pacing::Fixed;
};

// Holds the port, converts the picture, reads "dpi" with the port held and refuses a bitmap wider
// than it allows, then stores the bitmap through DownloadStoredFile. The port is released on every
// path. Failures before the printer is asked to store anything: the conversion's (Local, or
// Refused for a picture too wide; its key, e.g. "_E_IC"/"_E_ITW", and its detail), "dpi" not read
// (as GetHeldVariable fails) or not a number (BadAnswer, "_Err_NotNumber" with the reply).
Result<StoredFileSent> DownloadPicture(PrinterLink &link, const PictureDownload &download,
                                       const TransferHooks &hooks = {});

}  // namespace ops
