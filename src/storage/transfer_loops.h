#pragma once
// The sending loops of the three downloads, over a small link interface so that they run on the
// session's worker in the program and against a scripted link in tests. Each loop does exactly
// the writes, waits and reads of its transfer and returns a typed outcome; messages, the start
// command and what happens after the last packet are the caller's.
#include "printer/update_file.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace storage {

// What a loop needs of the printer link. Results are the link's codes (0 success).
class PacketLink {
 public:
  virtual ~PacketLink() = default;
  // Writes all bytes.
  virtual int write(const QByteArray &bytes) = 0;
  // Reads `count` bytes in at most `tries` reads, `pauseMs` apart while bytes are missing
  // (the session's PortReadRepeated). *out gets what arrived, at most `count` bytes; the result
  // is that of the last read.
  virtual int readRepeated(int count, int pauseMs, int tries, QByteArray *out) = 0;
  // One read of at most `count` bytes (the session's PortRead); *out gets what arrived.
  virtual int read(int count, QByteArray *out) = 0;
  // A fixed wait of the exchange.
  virtual void sleep(int ms) = 0;
  // The user asked to stop; asked once before each packet or step.
  virtual bool cancelled() = 0;
};

// Called on the sending thread each time a packet or step has gone out, with the number sent so
// far; a window hands it on to its own thread (e.g. through an atomic counter).
using TransferProgress = std::function<void(qint64 sent)>;

// How the packets of an acknowledged transfer follow each other. The packets, their order and
// the checks of every acknowledgement are the same in both.
enum class Pacing {
  // The fixed wait after each packet before its acknowledgement is read (the default).
  Fixed,
  // The acknowledgement is read at once and the next packet follows as soon as it has arrived
  // and passed its checks; it is still awaited up to 5 reads 150 ms apart. One that is not
  // complete by the end of the first read is late: the rest of the file then goes on the fixed
  // schedule. One-off waits (after a user font's first packet) stay.
  Ack,
};

struct TransferOutcome {
  enum class Result { Done, Cancelled, Failed };
  Result result = Result::Done;
  QString errorKey;       // language key of the failure (Failed only)
  int code = 0;           // the link's result of the failing call, or the printer's status
  qint64 packetIndex = -1;  // packet or step that failed, or the next one when cancelled
  qint64 sent = 0;        // packets or steps sent
  // Ack pacing: the packet whose acknowledgement came late; every packet after it went on the
  // fixed schedule. -1 when none did.
  qint64 fellBackAfter = -1;

  bool done() const { return result == Result::Done; }
};

// Stored-file transfer (fonts, pictures, templates), after the printer said "OK" to the
// start command: each packet, 20 ms (fixed pacing), its acknowledgement (up to 5 reads 150 ms
// apart) and its check. Failures: "FormGDL_ErrIO" (code: the write's result, or the read's
// result for a bad acknowledgement), "_Err_CheckSum". The 1000 ms wait and the refresh after
// the last packet are the caller's.
TransferOutcome SendStoredFile(PacketLink &link, const QByteArray &file, const TransferProgress &progress = {},
                               Pacing pacing = Pacing::Fixed);

// Ends a stored-file transfer that stopped before packet `index` (every packet before it
// acknowledged): the packet of 0 file bytes with that index, which the printer takes as the end
// of the file, 20 ms, and its acknowledgement, checked as any other. Failures as above.
TransferOutcome EndStoredFileEarly(PacketLink &link, qint64 index);

// User-font transfer, after "OK" to "userfont_download": one user-font packet per step, 1000 ms
// after the first and (fixed pacing) 30 ms after every other, then the acknowledgement as above.
// Failures: "FormDownloadFont_ErrIO", "_Err_CheckSum".
TransferOutcome SendUserFont(PacketLink &link, const QByteArray &file, const TransferProgress &progress = {},
                             Pacing pacing = Pacing::Fixed);

// Update-file transfer, after "dfu" and the port opened: for each section of the walked file its
// 76-byte header, 100 ms, one status byte (up to 5 reads 150 ms apart), then its data in pieces
// of at most 1024 bytes sent as they are; each header and piece is one step. Then the final
// status: up to 101 one-byte reads, 1000 ms after each that brought nothing. Failures:
// "FormGDL_ErrIO" (a write, code its result), "_Err_ReadData" (no status byte, or the final one
// only at the 101st read), the status's key for 1-6, "FormGDL_err_Unknown" for a status above 6
// (code: the status). `layout` must come from WalkUpdateFile of `file`; an unusable layout
// fails with its own key before anything is written. A cancel takes effect before a section's
// header, never inside a section.
TransferOutcome SendUpdateFile(PacketLink &link, const QByteArray &file, const UpdateFileLayout &layout,
                               const TransferProgress &progress = {});

// Waits and read limits of the transfers.
inline constexpr int kAckWaitMs = 20;
inline constexpr int kAckPauseMs = 150;
inline constexpr int kAckTries = 5;
inline constexpr int kUserFontFirstWaitMs = 1000;
inline constexpr int kUserFontWaitMs = 30;
inline constexpr int kUpdateHeaderWaitMs = 100;
inline constexpr int kUpdateStatusPauseMs = 150;
inline constexpr int kUpdateStatusTries = 5;
inline constexpr int kFinalStatusAttempts = 101;
inline constexpr int kFinalStatusPauseMs = 1000;
inline constexpr int kFinalStatusInTime = 100;  // a final status after this many reads is late
inline constexpr int kAfterTransferWaitMs = 1000;  // the caller's wait before its refresh

}  // namespace storage
