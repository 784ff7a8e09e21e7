#include "ops/file_manager_ops.h"

#include "link/printer_link.h"
#include "ops/packet_link.h"
#include "protocol/variable_protocol.h"
#include "storage/packet_transfer.h"
#include "storage/storage_figures.h"

namespace ops {

namespace {
const QString kDownload = QStringLiteral("download");
const QString kDelete = QStringLiteral("delete");
const QString kAutoform = QStringLiteral("autoform");
const QString kAutoformSwitch = QStringLiteral("autoform_switch");

Status hold(PrinterLink &link) {
  if (link.cancelled()) return CancelledFailure();
  const int r = link.session().PortHold();
  return r == 0 ? Status(Done{}) : Status(OpenFailure(r));
}
}  // namespace

Status HoldPort(PrinterLink &link) { return hold(link); }

Status ReleasePort(PrinterLink &link) {
  link.session().PortRelease();
  return Done{};
}

Status EndSession(PrinterLink &link) {
  link.session().PrinterDestroy();
  return Done{};
}

Result<QString> GetHeldVariable(PrinterLink &link, const QString &name) {
  const Status held = hold(link);
  if (!held.ok()) return held.failure();
  return GdsGetVal(link, name);
}

Result<QString> FetchStoredList(PrinterLink &link, const QString &kind) {
  const Result<QString> reply = GetHeldVariable(link, kind);
  if (reply.ok() && !reply.value().isEmpty()) link.session().PortRelease();
  return reply;
}

Status RunStoredItemAction(PrinterLink &link, const QString &action, const QString &kind, const QString &name) {
  const Status held = hold(link);
  if (!held.ok()) return held;
  const Status sent = GdsDoItem(link, action, kind, name);
  link.session().PortRelease();
  return sent;
}

DeleteAllOutcome DeleteStoredItems(PrinterLink &link, const QString &kind, const QStringList &names) {
  DeleteAllOutcome outcome;
  outcome.status = hold(link);
  if (!outcome.status.ok()) return outcome;
  for (const QString &name : names) {
    outcome.status = GdsDoItem(link, kDelete, kind, name);
    if (!outcome.status.ok()) break;
    ++outcome.sent;
  }
  link.session().PortRelease();
  return outcome;
}

Result<AutoformReplies> ReadAutoform(PrinterLink &link) {
  const Result<QString> reply = GetHeldVariable(link, kAutoform);
  if (!reply.ok()) return reply.failure();
  AutoformReplies replies{reply.value(), {}};
  if (replies.reply.isEmpty()) return replies;
  const Result<QString> state = GdsGetVal(link, kAutoformSwitch);
  if (state.cancelled()) return state.failure();
  // An unanswered switch reads as not "on", as an unknown state does.
  if (state.ok()) replies.switchReply = state.value();
  link.session().PortRelease();
  return replies;
}

Status SwitchAutoform(PrinterLink &link, bool on) {
  const Status held = hold(link);
  if (!held.ok()) return held;
  const Status sent = GdsSetVal(link, kAutoformSwitch, on ? QStringLiteral("on") : QStringLiteral("off"));
  link.session().PortRelease();
  return sent;
}

Result<StorageFigures> ReadStorageFigures(PrinterLink &link) {
  if (link.cancelled()) return CancelledFailure();
  const int open = link.session().PortHold();
  if (open != 0) return Failure::of(Failure::Cause::Unreachable, "_Err_OpenPort", open, Failure::Shape::TextOnly);
  StorageFigures figures;
  const std::pair<const char *, QString *> reads[] = {{"use_capacity", &figures.usedReply},
                                                      {"remain_capacity", &figures.remainReply}};
  for (const auto &[name, into] : reads) {
    const Result<QString> reply = GdsGetVal(link, QString::fromLatin1(name));
    if (!reply.ok()) return reply.failure();
    if (reply.value().isEmpty()) return ReadFailure().withDetail(QString::fromLatin1(name));
    *into = reply.value();
  }
  const auto remaining = storage::ParseIntegerReply(figures.remainReply);
  if (!remaining)
    return Failure::of(Failure::Cause::BadAnswer, storage::kErrNotNumber, 0, Failure::Shape::TextOnly)
        .withDetail(figures.remainReply);
  figures.remaining = *remaining;
  return figures;
}

Status StartAndSendStoredFile(PrinterLink &link, const QString &kind, const QString &name, const QByteArray &file,
                              const storage::TransferProgress &progress) {
  auto endCancelled = [&link]() -> Status {
    link.session().PrinterDestroy();
    return CancelledFailure();
  };
  auto fail = [&link](Failure failure) -> Status {
    link.session().PortRelease();
    return failure;
  };

  const Status announced = GdsDoItem(link, kDownload, kind, name);
  if (announced.cancelled()) return endCancelled();
  if (!announced.ok()) return fail(announced.failure());
  link.wait(storage::kStartReplyWaitMs);
  if (link.cancelled()) return endCancelled();
  SessionPacketLink packets(link);
  QByteArray reply;
  const int r = packets.readRepeated(storage::kStartReplySize, storage::kStartReplyPauseMs,
                                     storage::kStartReplyTries, &reply);
  if (!storage::IsStartReplyOk(reply))
    return fail(Failure::of(reply.isEmpty() ? Failure::Cause::NoAnswer : Failure::Cause::BadAnswer,
                            storage::kStoredFileErrIO, r));
  if (progress) progress(0);

  const storage::TransferOutcome sent = storage::SendStoredFile(packets, file, progress);
  if (sent.result == storage::TransferOutcome::Result::Cancelled) return endCancelled();
  if (!sent.done()) return fail(TransferStatus(sent).failure());
  link.wait(storage::kAfterTransferWaitMs);
  return Done{};
}

}  // namespace ops
