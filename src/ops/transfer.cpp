#include "ops/transfer.h"

#include "link/printer_link.h"
#include "ops/input_files.h"
#include "ops/packet_link.h"
#include "protocol/variable_protocol.h"
#include "storage/packet_transfer.h"
#include "storage/storage_figures.h"
#include "storage/transfer_loops.h"

#include <QFileInfo>
#include <limits>

namespace ops {

namespace {

// A capacity variable's value; an empty reply counts as none.
Result<QString> capacityReply(PrinterLink &link, const QString &name) {
  Result<QString> reply = GdsGetVal(link, name);
  if (reply.ok() && reply.value().isEmpty()) return ReadFailure().withDetail(name);
  return reply;
}

Failure transferFailure(Failure::Cause cause, int code, const QString &detail) {
  return Failure::of(cause, storage::kStoredFileErrIO, code, Failure::Shape::TextOnly).withDetail(detail);
}

void setPackets(const TransferHooks &hooks, qint64 packets) {
  if (!hooks.counter) return;
  hooks.counter->sent = 0;
  hooks.counter->packets = packets;
  if (hooks.progressed) hooks.progressed();
}

// Why a file of `size` bytes cannot be stored, before the printer is asked to take it.
std::optional<Failure> storageRefusal(qint64 size, std::optional<qint64> remainingCapacity) {
  if (!remainingCapacity)
    return Failure::of(Failure::Cause::NoAnswer, kErrStorageNoAnswer, 0, Failure::Shape::TextOnly);
  if (storage::ExceedsCapacity(size, *remainingCapacity))
    return Failure::of(Failure::Cause::Refused, kErrStorageFull, 0, Failure::Shape::TextOnly)
        .withDetail(QStringLiteral("%1 bytes, %2 free").arg(size).arg(*remainingCapacity));
  return std::nullopt;
}

void setSent(const TransferHooks &hooks, qint64 sent) {
  if (hooks.counter) hooks.counter->sent = sent;
  if (hooks.progressed) hooks.progressed();
}

}  // namespace

Result<StorageSpace> GetSpace(PrinterLink &link) {
  if (link.cancelled()) return CancelledFailure();
  const int held = link.session().PortHold();
  if (held != 0) return Failure::of(Failure::Cause::Unreachable, "_Err_OpenPort", held, Failure::Shape::TextOnly);
  const Result<QString> used = capacityReply(link, "use_capacity");
  if (!used.ok()) return used.failure();
  const Result<QString> remaining = capacityReply(link, "remain_capacity");
  if (!remaining.ok()) return remaining.failure();
  const std::optional<qint32> value = storage::ParseIntegerReply(remaining.value());
  if (!value)
    return Failure::of(Failure::Cause::BadAnswer, storage::kErrNotNumber, 0, Failure::Shape::TextOnly)
        .withDetail(remaining.value());
  if (*value < 0)  // no figure of free storage at all: never shown or used as one
    return Failure::of(Failure::Cause::BadAnswer, "_Err_ReadData").withDetail("remain_capacity " + remaining.value().trimmed());
  return StorageSpace{used.value(), remaining.value(), *value};
}

Status DownloadStoredFile(PrinterLink &link, const StoredFileDownload &download, const TransferHooks &hooks) {
  if (download.file.isEmpty()) return Failure::of(Failure::Cause::Local, kErrEmptyFile, 0, Failure::Shape::TextOnly);
  if (link.cancelled()) return CancelledFailure();
  Session &session = link.session();
  const int held = session.PortHold();
  if (held != 0) return OpenFailure(held);
  auto released = [&session](Failure failure) {
    session.PortRelease();
    return failure;
  };
  // A cancel ends the session without a word; the printer drops the unfinished file.
  auto cancelled = [&session] {
    session.PrinterDestroy();
    return CancelledFailure();
  };

  if (const auto refused = storageRefusal(download.file.size(), download.remainingCapacity))
    return released(*refused);

  const Status announced = GdsDoItem(link, QStringLiteral("download"), download.kind, download.item);
  if (announced.cancelled()) return cancelled();
  if (!announced.ok()) {
    // A start command that did not go out is the transfer's own failure; a port that did not
    // open or a name that cannot be sent keeps its message.
    if (announced.failure().cause == Failure::Cause::WriteFailed)
      return released(transferFailure(Failure::Cause::WriteFailed, announced.failure().code, "start command"));
    return released(announced.failure());
  }
  link.wait(storage::kStartReplyWaitMs);
  if (link.cancelled()) return cancelled();
  SessionPacketLink packets(link);
  QByteArray reply;
  const int r = packets.readRepeated(storage::kStartReplySize, storage::kStartReplyPauseMs, storage::kStartReplyTries, &reply);
  if (!storage::IsStartReplyOk(reply)) {
    const auto cause = reply.isEmpty() ? Failure::Cause::NoAnswer : Failure::Cause::BadAnswer;
    const QString detail = reply.isEmpty() ? QStringLiteral("no reply to the start")
                                           : QStringLiteral("start reply %1").arg(QString::fromLatin1(reply.toHex(' ').toUpper()));
    return released(transferFailure(cause, r, detail));
  }

  setPackets(hooks, storage::PacketCount(download.file.size()));
  const storage::TransferOutcome outcome =
      storage::SendStoredFile(packets, download.file, [&hooks](qint64 sent) { setSent(hooks, sent); });
  if (outcome.result == storage::TransferOutcome::Result::Cancelled) return cancelled();
  if (!outcome.done()) {
    Failure failure = TransferStatus(outcome).failure();
    failure.shape = Failure::Shape::TextOnly;
    // The packet went out and its acknowledgement was missing, foreign or refused: the printer
    // did not answer as it should, the line itself worked.
    if (failure.key == storage::kStoredFileErrIO && outcome.sent > outcome.packetIndex)
      failure.cause = Failure::Cause::NoAnswer;
    return released(failure);
  }

  // Every packet is acknowledged: the file is stored, and a cancel has no packet left to stop.
  // The wait and the refresh run to their end.
  PrinterLink finishing(session, link.clock(), link.lists(), link.printer());
  finishing.wait(storage::kAfterTransferWaitMs);
  if (hooks.refresh) hooks.refresh(finishing);
  session.PortRelease();
  return Done{};
}

Status CheckFileToStore(const QString &path) {
  if (path.isEmpty()) return Failure::of(Failure::Cause::Local, "_Err_NoFileChosen", 0, Failure::Shape::TextOnly);
  // The size is held against the printer's storage once that is known.
  if (const auto refused = CheckInputFile(path, std::numeric_limits<qint64>::max())) return InputFileFailure(*refused);
  return Done{};
}

Result<QByteArray> ReadFileToStore(const QString &path, std::optional<qint64> remainingCapacity) {
  if (const Status checked = CheckFileToStore(path); !checked.ok()) return checked.failure();
  if (auto refused = storageRefusal(QFileInfo(path).size(), remainingCapacity)) {
    if (!refused->detail.isEmpty()) refused->detail = path + ": " + refused->detail;
    return *refused;
  }
  auto read = ReadInputFile(path, *remainingCapacity);
  if (const auto *refused = std::get_if<InputFileProblem>(&read)) {
    if (refused->key == kErrFileTooLarge)  // grew since it was looked at
      return Failure::of(Failure::Cause::Refused, kErrStorageFull, 0, Failure::Shape::TextOnly).withDetail(refused->detail);
    return InputFileFailure(*refused);
  }
  return std::get<QByteArray>(std::move(read));
}


Status EndTransferSession(PrinterLink &link) {
  link.session().PrinterDestroy();
  return Done{};
}

}  // namespace ops
