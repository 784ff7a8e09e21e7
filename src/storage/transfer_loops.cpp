#include "storage/transfer_loops.h"

#include "link/link_codes.h"
#include "storage/packet_transfer.h"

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

// The acknowledged packet loop both packet transfers share; they differ in the packet builder,
// the wait after each packet and the key of their I/O errors.
template <typename BuildPacket, typename WaitAfter>
TransferOutcome sendPackets(PacketLink &link, const QByteArray &file, const TransferProgress &progress,
                            BuildPacket build, WaitAfter waitAfter, const QString &ioErrorKey) {
  const qint64 count = PacketCount(file.size());
  for (qint64 index = 0; index < count; ++index) {
    if (link.cancelled()) return cancelled(index, index);
    const QByteArray packet = build(file, index);
    const int w = link.write(packet);
    if (w != 0) return failed(ioErrorKey, w, index, index);
    report(progress, index + 1);
    link.sleep(waitAfter(index));
    QByteArray ack;
    const int r = link.readRepeated(kAckSize, kAckPauseMs, kAckTries, &ack);
    const AckVerdict verdict = CheckAck(packet, ack, r);
    // A cancel cuts the wait for the acknowledgement short; that is the cancel, not a fault.
    if (verdict != AckVerdict::Accepted && link.cancelled()) return cancelled(index, index + 1);
    if (verdict != AckVerdict::Accepted) return failed(AckErrorKey(verdict, ioErrorKey), r, index, index + 1);
  }
  return done(count);
}

}  // namespace

TransferOutcome SendStoredFile(PacketLink &link, const QByteArray &file, const TransferProgress &progress) {
  return sendPackets(
      link, file, progress, BuildDataPacket, [](qint64) { return kAckWaitMs; }, kStoredFileErrIO);
}

TransferOutcome SendUserFont(PacketLink &link, const QByteArray &file, const TransferProgress &progress) {
  return sendPackets(
      link, file, progress, BuildUserFontPacket,
      [](qint64 index) { return index == 0 ? kUserFontFirstWaitMs : kUserFontWaitMs; }, kUserFontErrIO);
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

    for (qint64 at = section.offset + kUpdateHeaderSize; at < dataEnd;) {
      if (link.cancelled()) return cancelled(step, step);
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
    const qint64 began = link.steadyMs();
    QByteArray status;
    const int r = link.read(1, &status);
    if (status.isEmpty()) {
      // A line that broke (closed, failed, not open) brings no status however long it is asked;
      // a read that only timed out is asked again.
      if (r < 0 && r != portio::kTimeout) return failed(QStringLiteral("_Err_ReadData"), r, step, step);
      const qint64 spent = link.steadyMs() - began;
      link.sleep(static_cast<int>(std::clamp<qint64>(kFinalStatusPauseMs - spent, 0, kFinalStatusPauseMs)));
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
