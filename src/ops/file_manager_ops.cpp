/*
 * Exchanges single variables and action lines with a printer over a port that may stay held
 * between calls. Each exchange first goes through hold, which turns a cancel or a non-zero
 * PortHold code into a failure. List and template reads leave the port held when the reply is
 * empty or failed and release it after a non-empty one, while print, delete and switch lines
 * release it whether or not the line went out.
 */
#include "ops/file_manager_ops.h"

#include "link/printer_link.h"
#include "printer/variable_lines.h"

namespace ops {

namespace {
const QString kDelete = QStringLiteral("delete");
const QString kAutoform = QStringLiteral("autoform");
const QString kAutoformSwitch = QStringLiteral("autoform_switch");

Status hold(PrinterLink &link) {
  if (link.cancelled()) return CancelledFailure();
  const int r = link.PortHold();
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
  VariableQuestions questions(link, 1);
  const int asked = questions.ask(name);
  questions.finish();
  // Tested before the answer is looked at, so a cancel is reported as such and not as a missing
  // answer.
  if (link.cancelled()) return CancelledFailure();
  return AnswerResult(questions.answer(asked), name);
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
  // If the second of three names fails, sent is 1, the third is not tried and status holds that
  // failure; with no names, sent is 0 and status is the successful hold.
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
  // Nothing stored means no switch to ask for; this return skips the release below, so the port
  // stays held.
  if (replies.reply.isEmpty()) return replies;
  VariableQuestions questions(link, 1);
  const int asked = questions.ask(kAutoformSwitch);
  questions.finish();
  if (link.cancelled()) return CancelledFailure();
  // An unanswered switch reads as not "on", as an unknown state does.
  if (const auto state = questions.answer(asked).ifRead()) replies.switchReply = *state;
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

}  // namespace ops
