#include "ops/transfer.h"

#include "link/printer_link.h"
#include "ops/packet_link.h"
#include "printer/variable_protocol.h"
#include "printer/packet_transfer.h"
#include "storage/storage_figures.h"
#include "storage/transfer_loops.h"

#include <QFile>
#include <QFileInfo>

namespace ops {

namespace {


Failure transferFailure(Failure::Cause cause, int code, const QString &detail) {
  return Failure::of(cause, storage::kStoredFileErrIO, code, Failure::Shape::TextOnly).withDetail(detail);
}

void setPackets(const TransferHooks &hooks, qint64 packets) {
  if (!hooks.counter) return;
  hooks.counter->sent = 0;
  hooks.counter->packets = packets;
  if (hooks.progressed) hooks.progressed();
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
  VariableQuestions questions(link, 2);
  const int usedAsked = questions.ask("use_capacity");
  const int remainingAsked = questions.ask("remain_capacity");
  questions.finish();
  if (link.cancelled()) return CancelledFailure();
  // An empty reply counts as none. The used figure is a decimal count: anything else may be the
  // rest of another reply (the remaining one has its own message below).
  for (const int asked : {usedAsked, remainingAsked})
    if (questions.answer(asked).read() && questions.answer(asked).value.isEmpty())
      return ReadFailure().withDetail(asked == usedAsked ? "use_capacity" : "remain_capacity");
  if (questions.answer(usedAsked).read() && !storage::ParseIntegerReply(questions.answer(usedAsked).value))
    questions.refuse(usedAsked);
  const Result<QString> used = AnswerResult(questions.answer(usedAsked), "use_capacity");
  if (!used.ok()) return used.failure();
  const Result<QString> remaining = AnswerResult(questions.answer(remainingAsked), "remain_capacity");
  if (!remaining.ok()) return remaining.failure();
  const std::optional<qint32> value = storage::ParseIntegerReply(remaining.value());
  if (!value)
    return Failure::of(Failure::Cause::BadAnswer, storage::kErrNotNumber, 0, Failure::Shape::TextOnly)
        .withDetail(remaining.value());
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

  if (storage::ExceedsCapacity(download.file.size(), download.remainingCapacity))
    return released(Failure::of(Failure::Cause::Refused, kErrStorageFull, 0, Failure::Shape::TextOnly)
                        .withDetail(QStringLiteral("%1 bytes, %2 free").arg(download.file.size()).arg(download.remainingCapacity)));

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

Result<QByteArray> ReadFileToStore(const QString &path) {
  if (path.isEmpty()) return Failure::of(Failure::Cause::Local, "_Err_NoFileChosen", 0, Failure::Shape::TextOnly);
  const QFileInfo info(path);
  if (!info.exists() || info.isDir())
    return Failure::of(Failure::Cause::Local, "_Err_FileNotExist", 0, Failure::Shape::TextOnly).withDetail(path);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return Failure::of(Failure::Cause::Local, "_Err_ReadFile", 0, Failure::Shape::TextOnly).withDetail(path);
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    return Failure::of(Failure::Cause::Local, "_Err_ReadFile", 0, Failure::Shape::TextOnly).withDetail(path);
  return bytes;
}

Status EndTransferSession(PrinterLink &link) {
  link.session().PrinterDestroy();
  return Done{};
}

}  // namespace ops
