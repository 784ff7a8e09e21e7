#pragma once
// The font window's exchanges with a variable-protocol printer: the stored fonts and the storage
// figures, deleting fonts, and the test label in a stored font. labelctl's fonts commands run the
// same operations; the download itself is DownloadStoredFile (ops/transfer.h) with kind "fonts".
#include "base/outcome.h"
#include "ops/transfer.h"
#include "storage/font_download.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class PrinterLink;

namespace ops {

// What the window shows of a printer's memory.
struct FontStorage {
  Result<QString> fontsReply;  // the "fonts" variable (a failure when it got no answer)
  Result<StorageSpace> space;
};

// The "fonts" list, then GetSpace; the port must be held and stays so.
FontStorage ReadFontStorageHeld(PrinterLink &link);
// Holds the port (ShowCodeError shape "_Err_OpenPort"), reads as above and releases it.
Result<FontStorage> ReadFontStorage(PrinterLink &link);

// The rows of a "fonts" reply as the window's list takes them: nothing when the printer did not
// answer or answered the empty text (the list keeps its rows).
std::optional<QList<storage::FontRow>> FontRowsOf(const FontStorage &storage);

struct FontDeletion {
  qsizetype sent = 0;              // delete lines written, from the first name on
  std::optional<Failure> failure;  // why the next one was not sent
  std::optional<Result<StorageSpace>> space;  // the figures afterwards (when every line went out)
};

// Holds the port (a failure when it cannot), sends "delete" "fonts" NAME for each name in order
// without reading a reply, stopping at the first that cannot be sent; after all of them waits
// `waitMs` (500 after deleting one font, none after deleting all) and reads the storage figures;
// releases the port.
Result<FontDeletion> DeleteFonts(PrinterLink &link, const QStringList &fileNames, int waitMs);
inline constexpr int kDeleteOneWaitMs = 500;

// Holds the port, writes the test label (BuildFontTestLabel) and releases the port. A failed write
// is "_Err_WriteData" (its text alone).
Status PrintFontTest(PrinterLink &link, const storage::FontRow &font, const QString &text);

}  // namespace ops
