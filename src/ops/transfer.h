#pragma once
// Storing a file in a variable-protocol printer: the storage figures, the check against the free
// storage, and the acknowledged packet transfer from the start command to the final refresh.
// The font window, the file manager and labelctl all store files through here.
#include "base/outcome.h"
#include "storage/transfer_loops.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

class PrinterLink;

namespace ops {

// The storage figures as the printer told them ("use_capacity", "remain_capacity").
struct StorageSpace {
  QString usedReply;
  QString remainingReply;
  qint32 remaining = 0;  // the remaining reply as a number
};

// Holds the port unless it is held already (a port that does not open: "_Err_OpenPort" without a
// code) and reads both figures; the port stays held. A variable that gets no answer or an empty
// one is NoAnswer ("_Err_ReadData", detail the variable), and the window shows nothing for it; a
// remaining reply that is not an integer is BadAnswer ("_Err_NotNumber", detail the reply).
Result<StorageSpace> GetSpace(PrinterLink &link);

// Counts of a running transfer: written on the sending thread, read by whoever shows progress
// (a window's tick on the UI thread, labelctl's progress line).
struct TransferCounter {
  std::atomic<qint64> packets{-1};  // -1 until the printer has said "OK" to the start
  std::atomic<qint64> sent{0};
};

struct StoredFileDownload {
  QString kind;  // "fonts", "bitmaps", "labels", "autoform"
  QString item;  // the name the printer stores it under
  QByteArray file;
  qint64 remainingCapacity = 0;  // from the last GetSpace that succeeded (0 when none did)
  storage::Pacing pacing = storage::Pacing::Fixed;
};

// A download that stored its file.
struct StoredFileSent {
  qint64 packets = 0;
  // Ack pacing: the packet whose acknowledgement came late; the packets after it went on the
  // fixed schedule (-1: none did).
  qint64 fellBackAfter = -1;
};

struct TransferHooks {
  TransferCounter *counter = nullptr;
  // After each change of the counter, on the sending thread.
  std::function<void()> progressed;
  // After the last acknowledgement and the final wait, with the port still held: the caller's
  // refresh of its list and figures.
  std::function<void(PrinterLink &)> refresh;
};

// The whole download: holds the port (ShowCodeError shape "_Err_OpenPort"), refuses a file larger
// than the remaining capacity (Refused, kErrStorageFull) before the printer is asked, sends
// "download" with the kind and item, waits 100 ms for "OK" (2 bytes, 2 tries 100 ms apart; else
// "FormGDL_ErrIO"), sends the packets in the download's pacing, waits 1000 ms and refreshes. The
// port is released on every path. Once the last packet is acknowledged the file is stored and the
// download ends as a success. The transfer's failures read as their text alone ("FormGDL_ErrIO",
// "_Err_CheckSum"), with the packet in the detail. An empty file is refused before anything is
// sent ("_Err_EmptyFile"): the printer only learns a file has ended from a packet of fewer than
// 1024 bytes, and an empty file has none.
//
// A cancel stops before the next packet and leaves the printer ready: the file is ended the way
// the printer recognises (storage::EndStoredFileEarly), and after the 1000 ms wait the partial
// file is deleted by its name and the kind's list read to see it gone; the refresh runs, the
// session ends (PrinterDestroy). The result is a Cancelled failure whose key says how it went
// (kCancelNothingStored, kCancelFileNotEnded, kCancelPartialKept) with the item in the detail.
// Once the start command has gone out, its answer, the acknowledgement of a packet already sent
// and this cleanup are waited for in full.
Result<StoredFileSent> DownloadStoredFile(PrinterLink &link, const StoredFileDownload &download,
                                          const TransferHooks &hooks = {});

// How a cancelled download left the printer.
inline const QString kCancelNothingStored = QStringLiteral("_Cancel_NothingStored");  // nothing half-stored remains
inline const QString kCancelFileNotEnded = QStringLiteral("_Cancel_FileNotEnded");  // the end of the file unconfirmed
inline const QString kCancelPartialKept = QStringLiteral("_Cancel_PartialKept");  // the partial file may remain

// The message of a cancel: its text with "%1" the item's name; empty for a cancel that says nothing.
QString CancelMessage(const Failure &cancel, const QString &text);

// What a completed transfer in ack pacing adds to its report when the printer acknowledged a
// packet late: the text of kAckPacingFellBack with "%1" that packet; empty when none was late.
inline const QString kAckPacingFellBack = QStringLiteral("_AckPacingFellBack");
QString FellBackNote(const QString &text, qint64 fellBackAfter);

// The storage warning: the file is larger than the printer's free storage.
inline const QString kErrStorageFull = QStringLiteral("_Err_StorageFull");
inline const QString kErrEmptyFile = QStringLiteral("_Err_EmptyFile");

// Reads a file to be stored in a printer: "_Err_NoFileChosen" for an empty path,
// "_Err_FileNotExist" for a missing file, "_Err_ReadFile" when it cannot be read (detail: the path).
Result<QByteArray> ReadFileToStore(const QString &path);

// Ends the session after a failed or abandoned transfer, as a cancel does.
Status EndTransferSession(PrinterLink &link);

}  // namespace ops
