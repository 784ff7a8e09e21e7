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
#include <optional>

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
// remaining reply that is not an integer is BadAnswer ("_Err_NotNumber", detail the reply), and
// a negative one, which no storage can have, BadAnswer ("_Err_ReadData", detail the reply).
Result<StorageSpace> GetSpace(PrinterLink &link);

// Counts of a running transfer: written on the sending thread, read by whoever shows progress
// (a window's tick on the UI thread, labelctl's progress line).
struct TransferCounter {
  std::atomic<qint64> packets{-1};  // -1 until the printer has said "OK" to the start
  std::atomic<qint64> sent{0};
  std::atomic<qint64> bytes{0};  // the file's size, set with `packets`
  std::atomic<bool> asked{false};  // the start command is going out: the printer may take a file
};

struct StoredFileDownload {
  QString kind;  // "fonts", "bitmaps", "labels", "autoform"
  QString item;  // the name the printer stores it under
  QByteArray file;
  // From the last GetSpace that succeeded; none when the printer has not told it.
  std::optional<qint64> remainingCapacity;
  storage::Pacing pacing = storage::Pacing::Fixed;
};

// A download that stored its file.
struct StoredFileSent {
  qint64 bytes = 0;  // the file's size as sent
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

// The whole download: holds the port (ShowCodeError shape "_Err_OpenPort"), refuses a file when
// the printer never told its free storage (NoAnswer, kErrStorageNoAnswer) or when the file is
// larger than the remaining capacity (Refused, kErrStorageFull) before the printer is asked, sends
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
// The refusal of a file of `size` bytes where `remainingCapacity` are free: kErrStorageFull with
// both in kilobytes as its figures ("%1" the file's, "%2" the free ones).
Failure StorageFullFailure(qint64 size, qint64 remainingCapacity);
// The printer did not tell its free storage, so no file can be held against it.
inline const QString kErrStorageNoAnswer = QStringLiteral("_Err_StorageNoAnswer");
inline const QString kErrEmptyFile = QStringLiteral("_Err_EmptyFile");

// A file to be stored in a printer, looked at before the printer is asked anything:
// "_Err_NoFileChosen" for an empty path, else the refusals of CheckInputFile (app/input_file.h:
// not there, not a regular file, cannot be read), detail the path and what was found.
Status CheckFileToStore(const QString &path);
// Reads that file, bounded by the printer's free storage: refused without reading a byte when the
// printer never told it (NoAnswer, kErrStorageNoAnswer) or the file is larger (Refused,
// kErrStorageFull, detail the sizes); else as CheckFileToStore.
Result<QByteArray> ReadFileToStore(const QString &path, std::optional<qint64> remainingCapacity);

// Ends the session after a failed or abandoned transfer, as a cancel does.
Status EndTransferSession(PrinterLink &link);

}  // namespace ops
