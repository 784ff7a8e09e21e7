#include "storage/transfer_loops.h"

#include "printer/packet_transfer.h"

#include <algorithm>

namespace storage {
namespace {

TransferOutcome failed(const QString &key, int code, qint64 index, qint64 sent) {
  TransferOutcome o;
  o.result = TransferOutcome::Result::Failed;
  o.errorKey = key;
  o.code = code;
  o.packetIndex = index;
  o.sent = sent;
  return o;
}

TransferOutcome cancelled(qint64 next, qint64 sent) {
  TransferOutcome o;
  o.result = TransferOutcome::Result::Cancelled;
  o.packetIndex = next;
  o.sent = sent;
  return o;
}

TransferOutcome done(qint64 sent) {
  TransferOutcome o;
  o.sent = sent;
  return o;
}

void report(const TransferProgress &progress, qint64 sent) {
  if (progress) progress(sent);
}

// The reads of an acknowledgement in ack pacing: those of readRepeated(12, 150, 5), the first on
// its own so that an acknowledgement still incomplete at its end is known to be late.
int readAckAtOnce(PacketLink &link, QByteArray *ack, bool *late) {
  int r = link.readRepeated(kAckSize, kAckPauseMs, 1, ack);
  *late = ack->size() < kAckSize;
  if (*late) {
    QByteArray rest;
    r = link.readRepeated(kAckSize - static_cast<int>(ack->size()), kAckPauseMs, kAckTries - 1, &rest);
    *ack += rest;
  }
  return r;
}

struct AckRead {
  int result = 0;  // the last read's
  AckVerdict verdict = AckVerdict::Accepted;
  bool late = false;
};

// The acknowledgement of `packet`, just written: after `waitMs` on the fixed schedule, or at once
// (waitMs < 0) in ack pacing.
AckRead readAck(PacketLink &link, const QByteArray &packet, int waitMs) {
  AckRead a;
  QByteArray ack;
  if (waitMs >= 0) {
    link.sleep(waitMs);
    a.result = link.readRepeated(kAckSize, kAckPauseMs, kAckTries, &ack);
  } else {
    a.result = readAckAtOnce(link, &ack, &a.late);
  }
  a.verdict = CheckAck(packet, ack, a.result);
  return a;
}

// The waits after a packet on the fixed schedule: `each` after every packet, except `settle`
// (when set) after the first. The settling wait is kept in ack pacing.
struct PacketWaits {
  int settle = 0;
  int each = 0;
};

// The acknowledged packet loop both packet transfers share; they differ in the packet builder,
// the waits and the key of their I/O errors.
template <typename BuildPacket>
TransferOutcome sendPackets(PacketLink &link, const QByteArray &file, const TransferProgress &progress, Pacing pacing,
                            BuildPacket build, PacketWaits waits, const QString &ioErrorKey) {
  const qint64 count = PacketCount(file.size());
  qint64 fellBackAfter = -1;
  auto outcome = [&fellBackAfter](TransferOutcome o) {
    o.fellBackAfter = fellBackAfter;
    return o;
  };
  for (qint64 index = 0; index < count; ++index) {
    if (link.cancelled()) return outcome(cancelled(index, index));
    const QByteArray packet = build(file, index);
    const int w = link.write(packet);
    if (w != 0) return outcome(failed(ioErrorKey, w, index, index));
    report(progress, index + 1);
    const bool settling = index == 0 && waits.settle > 0;
    const bool fixed = pacing == Pacing::Fixed || fellBackAfter >= 0;
    const AckRead ack = readAck(link, packet, settling ? waits.settle : fixed ? waits.each : -1);
    // A cancel cuts the wait for the acknowledgement short; that is the cancel, not a fault.
    if (ack.verdict != AckVerdict::Accepted && link.cancelled()) return outcome(cancelled(index, index + 1));
    if (ack.verdict != AckVerdict::Accepted)
      return outcome(failed(AckErrorKey(ack.verdict, ioErrorKey), ack.result, index, index + 1));
    if (ack.late && fellBackAfter < 0) fellBackAfter = index;
  }
  return outcome(done(count));
}

}  // namespace

TransferOutcome SendStoredFile(PacketLink &link, const QByteArray &file, const TransferProgress &progress, Pacing pacing) {
  return sendPackets(link, file, progress, pacing, BuildDataPacket, {0, kAckWaitMs}, kStoredFileErrIO);
}

TransferOutcome EndStoredFileEarly(PacketLink &link, qint64 index) {
  // A packet of an empty file carries no file bytes whatever its index.
  const QByteArray packet = BuildDataPacket(QByteArray(), index);
  const int w = link.write(packet);
  if (w != 0) return failed(kStoredFileErrIO, w, index, index);
  const AckRead ack = readAck(link, packet, kAckWaitMs);
  if (ack.verdict != AckVerdict::Accepted)
    return failed(AckErrorKey(ack.verdict, kStoredFileErrIO), ack.result, index, index + 1);
  return done(index + 1);
}

TransferOutcome SendUserFont(PacketLink &link, const QByteArray &file, const TransferProgress &progress, Pacing pacing) {
  return sendPackets(link, file, progress, pacing, BuildUserFontPacket, {kUserFontFirstWaitMs, kUserFontWaitMs},
                     kUserFontErrIO);
}

TransferOutcome SendUpdateFile(PacketLink &link, const QByteArray &file, const UpdateFileLayout &layout,
                               const TransferProgress &progress) {
  if (!layout.ok) return failed(layout.errorKey.isEmpty() ? kUpdateLayoutError : layout.errorKey, 0, 0, 0);
  if (!TilesExactly(layout, file.size())) return failed(kUpdateLayoutError, 0, 0, 0);
  qint64 step = 0;
  for (const UpdateSection &section : layout.sections) {
    const qint64 dataEnd = section.offset + kUpdateHeaderSize + section.dataSize;
    if (link.cancelled()) return cancelled(step, step);
    const int w = link.write(file.mid(section.offset, kUpdateHeaderSize));
    if (w != 0) return failed(kStoredFileErrIO, w, step, step);
    link.sleep(kUpdateHeaderWaitMs);
    QByteArray status;
    const int r = link.readRepeated(1, kUpdateStatusPauseMs, kUpdateStatusTries, &status);
    if (status.isEmpty() && link.cancelled()) return cancelled(step, step);
    if (status.isEmpty()) return failed(QStringLiteral("_Err_ReadData"), r, step, step);
    const int code = static_cast<uchar>(status.at(0));
    if (code != 0) return failed(UpdateStatusKey(code), code, step, step);
    report(progress, ++step);

    // A section is never cut: a printer given part of one would take the next header as its data.
    for (qint64 at = section.offset + kUpdateHeaderSize; at < dataEnd;) {
      const qint64 n = std::min<qint64>(kUpdatePieceSize, dataEnd - at);
      const int pw = link.write(file.mid(at, n));
      if (pw != 0) return failed(kStoredFileErrIO, pw, step, step);
      at += n;
      report(progress, ++step);
    }
  }

  // The final status: the printer answers once it has checked and stored everything.
  for (int attempt = 1; attempt <= kFinalStatusAttempts; ++attempt) {
    if (link.cancelled()) return cancelled(step, step);
    QByteArray status;
    link.read(1, &status);
    if (status.isEmpty()) {
      link.sleep(kFinalStatusPauseMs);
      continue;
    }
    const int code = static_cast<uchar>(status.at(0));
    if (code != 0) return failed(UpdateStatusKey(code), code, step, step);
    if (attempt > kFinalStatusInTime) return failed(QStringLiteral("_Err_ReadData"), 0, step, step);
    return done(step);
  }
  return failed(QStringLiteral("_Err_ReadData"), 0, step, step);
}

}  // namespace storage
