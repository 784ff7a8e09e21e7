#include "ops/transfer.h"

#include "link/printer_link.h"
#include "ops/input_files.h"
#include "ops/packet_link.h"
#include "printer/packet_transfer.h"
#include "printer/variable_lines.h"
#include "storage/file_manager.h"
#include "storage/storage_figures.h"
#include "storage/transfer_loops.h"

#include <QFileInfo>
#include <QLocale>
#include <limits>

namespace ops {

namespace {


Failure transferFailure(Failure::Cause cause, int code, const QString &detail) {
  return Failure::of(cause, storage::kStoredFileErrIO, code, Failure::Shape::TextOnly).withDetail(detail);
}

void setPackets(const TransferHooks &hooks, qint64 bytes) {
  if (!hooks.counter) return;
  hooks.counter->sent = 0;
  hooks.counter->bytes = bytes;
  hooks.counter->packets = storage::PacketCount(bytes);
  if (hooks.progressed) hooks.progressed();
}

}  // namespace

Failure StorageFullFailure(qint64 size, qint64 remainingCapacity) {
  // Whole kilobytes, the file's rounded up and the free ones down, so the figures never look as
  // if the file would fit.
  const QLocale grouped(QLocale::English, QLocale::UnitedStates);
  const qint64 needKb = (size + 1023) / 1024, freeKb = std::max<qint64>(remainingCapacity, 0) / 1024;
  return Failure::of(Failure::Cause::Refused, kErrStorageFull, 0, Failure::Shape::TextOnly)
      .withFigures({grouped.toString(needKb), grouped.toString(freeKb)});
}

namespace {

// Why a file of `size` bytes cannot be stored, before the printer is asked to take it.
std::optional<Failure> storageRefusal(qint64 size, std::optional<qint64> remainingCapacity) {
  if (!remainingCapacity)
    return Failure::of(Failure::Cause::NoAnswer, kErrStorageNoAnswer, 0, Failure::Shape::TextOnly);
  if (storage::ExceedsCapacity(size, *remainingCapacity)) return StorageFullFailure(size, *remainingCapacity);
  return std::nullopt;
}

void setSent(const TransferHooks &hooks, qint64 sent) {
  if (hooks.counter) hooks.counter->sent = sent;
  if (hooks.progressed) hooks.progressed();
}

}  // namespace

Result<StorageSpace> GetSpace(PrinterLink &link) {
  if (link.cancelled()) return CancelledFailure();
  const int held = link.PortHold();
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
  if (*value < 0)  // no figure of free storage at all: never shown or used as one
    return Failure::of(Failure::Cause::BadAnswer, "_Err_ReadData").withDetail("remain_capacity " + remaining.value().trimmed());
  return StorageSpace{used.value(), remaining.value(), *value};
}

namespace {

Failure cancelOutcome(const QString &key, const QString &item) {
  return Failure::of(Failure::Cause::Cancelled, key, 0, Failure::Shape::TextOnly).withDetail(item);
}

// A transfer stopped before packet `next` leaves the printer in the middle of the file, taking
// whatever comes next as packet data. It is ended with the closing short packet, which stores
// what came; that partial file is deleted by its name and the kind's list read to see it gone.
// `steady` is not cancelled: the cleanup runs to its end.
Failure endCancelledTransfer(PrinterLink &steady, const StoredFileDownload &download, qint64 next,
                             const TransferHooks &hooks) {
  SessionPacketLink packets(steady);
  if (!storage::EndStoredFileEarly(packets, next).done()) return cancelOutcome(kCancelFileNotEnded, download.item);
  // The printer stores what it has, as after a last packet.
  steady.wait(storage::kAfterTransferWaitMs);
  const Status deleted = GdsDoItem(steady, QStringLiteral("delete"), download.kind, download.item);
  const Result<QString> list = deleted.ok() ? GdsGetVal(steady, download.kind) : Result<QString>(deleted.failure());
  const bool gone = list.ok() && !storage::ListsStoredItem(list.value(), download.item);
  if (hooks.refresh) hooks.refresh(steady);
  return cancelOutcome(gone ? kCancelNothingStored : kCancelPartialKept, download.item);
}

}  // namespace

Result<StoredFileSent> DownloadStoredFile(PrinterLink &link, const StoredFileDownload &download,
                                          const TransferHooks &hooks) {
  if (download.file.isEmpty()) return Failure::of(Failure::Cause::Local, kErrEmptyFile, 0, Failure::Shape::TextOnly);
  if (link.cancelled()) return cancelOutcome(kCancelNothingStored, download.item);
  Session &session = link.session();
  const int held = link.PortHold();
  if (held != 0) return OpenFailure(held);
  auto released = [&session](Failure failure) {
    session.PortRelease();
    return failure;
  };
  // A cancel ends the session; the key says what it left on the printer.
  auto cancelled = [&session](Failure outcome) {
    session.PrinterDestroy();
    return outcome;
  };

  if (const auto refused = storageRefusal(download.file.size(), download.remainingCapacity))
    return released(*refused);

  if (hooks.counter) hooks.counter->asked = true;
  const Status announced = GdsDoItem(link, QStringLiteral("download"), download.kind, download.item);
  if (announced.cancelled()) return cancelled(cancelOutcome(kCancelNothingStored, download.item));
  if (!announced.ok()) {
    // A start command that did not go out is the transfer's own failure; a port that did not
    // open or a name that cannot be sent keeps its message.
    if (announced.failure().cause == Failure::Cause::WriteFailed)
      return released(transferFailure(Failure::Cause::WriteFailed, announced.failure().code, "start command"));
    return released(announced.failure());
  }
  // From here the printer may be taking a file: its answers are waited for even after a cancel.
  PrinterLink steady(session, link.clock(), link.lists(), link.printer());
  steady.wait(storage::kStartReplyWaitMs);
  SessionPacketLink startReply(steady);
  QByteArray reply;
  const int r = startReply.readRepeated(storage::kStartReplySize, storage::kStartReplyPauseMs, storage::kStartReplyTries, &reply);
  if (!storage::IsStartReplyOk(reply)) {
    const auto cause = reply.isEmpty() ? Failure::Cause::NoAnswer : Failure::Cause::BadAnswer;
    const QString detail = reply.isEmpty() ? QStringLiteral("no reply to the start")
                                           : QStringLiteral("start reply %1").arg(QString::fromLatin1(reply.toHex(' ').toUpper()));
    return released(transferFailure(cause, r, detail));
  }

  setPackets(hooks, download.file.size());
  SessionPacketLink packets(link);
  const storage::TransferOutcome outcome = storage::SendStoredFile(
      packets, download.file, [&hooks](qint64 sent) { setSent(hooks, sent); }, download.pacing);
  if (outcome.result == storage::TransferOutcome::Result::Cancelled) {
    // Every packet sent was acknowledged, or the last one's answer is unknown and so is what the
    // printer makes of the next bytes.
    if (outcome.packetIndex != outcome.sent) return cancelled(cancelOutcome(kCancelFileNotEnded, download.item));
    return cancelled(endCancelledTransfer(steady, download, outcome.sent, hooks));
  }
  if (!outcome.done()) {
    Failure failure = TransferStatus(outcome).failure();
    failure.shape = Failure::Shape::TextOnly;
    return released(failure);
  }

  // Every packet is acknowledged: the file is stored, and a cancel has no packet left to stop.
  // The wait and the refresh run to their end.
  steady.wait(storage::kAfterTransferWaitMs);
  if (hooks.refresh) hooks.refresh(steady);
  session.PortRelease();
  return StoredFileSent{download.file.size(), outcome.sent, outcome.fellBackAfter};
}

QString CancelMessage(const Failure &cancel, const QString &text) {
  if (cancel.cause != Failure::Cause::Cancelled || cancel.key.isEmpty()) return {};
  return text.contains(QLatin1String("%1")) ? text.arg(cancel.detail) : text;
}

QString FellBackNote(const QString &text, qint64 fellBackAfter) {
  return fellBackAfter < 0 ? QString() : QString(text).replace(QLatin1String("%1"), QString::number(fellBackAfter));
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
    else if (refused->key == kErrStorageFull) refused->detail = path;
    return *refused;
  }
  auto read = ReadInputFile(path, *remainingCapacity);
  if (const auto *refused = std::get_if<InputFileProblem>(&read)) {
    if (refused->key == kErrFileTooLarge)  // grew since it was looked at
      return StorageFullFailure(std::max(QFileInfo(path).size(), *remainingCapacity + 1), *remainingCapacity)
          .withDetail(refused->detail);
    return InputFileFailure(*refused);
  }
  return std::get<QByteArray>(std::move(read));
}


Status EndTransferSession(PrinterLink &link) {
  link.session().PrinterDestroy();
  return Done{};
}

}  // namespace ops
