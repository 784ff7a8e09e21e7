/*
 * Picks a parameter form for a printer model and carries out the form's reads and writes. Variable
 * forms ask in rule order and only afterwards check that the replies fit, since the reply to "ppl"
 * decides what the others are checked against; a reply that does not fit is refused in the
 * question set, and the result is built from what remains. Reading and writing variables both end
 * by destroying the printer object, also on failures after the port has opened.
 */
#include "ops/param_forms.h"

#include "base/data_files.h"
#include "link/printer_link.h"
#include "printer/variable_lines.h"

QList<VariableReply> VariableFormRead::notRead() const {
  QList<VariableReply> out;
  for (const VariableReply &r : replies)
    if (!r.answer.read()) out << r;
  return out;
}

namespace ops {

Result<FormChoice> OpenParameterForm(PrinterLink &link) {
  const int r = link.session().PortOpen(link.printer().PortString);
  if (r != 0 && r != Session::kAlreadyOpen) return OpenFailure(r);
  FormChoice choice;
  // A failed query answers "no" here, but the failure is kept so that the caller can tell it from
  // a real "no".
  choice.form = ChooseParameterForm(link.printer().PrinterName, link.lists(), [&](const QString &version) {
    const Result<bool> atLeast = IsFirmwareAtLeast(link, version);
    if (!atLeast.ok()) {
      choice.firmwareQueryFailure = atLeast.failure();
      return false;
    }
    return atLeast.value();
  });
  if (link.cancelled()) return CancelledFailure();
  return choice;
}

Result<FormBlock> ReadFormBlock(PrinterLink &link, bool probeCommandSet) {
  if (probeCommandSet && !link.cancelled()) {
    const int r = link.session().PortOpen(link.printer().PortString);
    // A failed open is passed over here; the command set stays and the block read below still
    // runs.
    if (r == 0 || r == Session::kAlreadyOpen) link.setCommandSet(DetectProtocolKind(link));
  }
  const Result<ParamBlock> read = ReadParamBlock(link);
  if (!read.ok()) return read.failure();
  return FormBlock{read.value(), link.commandSet()};
}

Result<VariableFormRead> ReadVariableForm(PrinterLink &link, VariableFamily family) {
  if (link.cancelled()) return CancelledFailure();
  const int open = link.PortOpenWithReport();
  if (open != 0) return OpenFailure(open);
  const QList<VariableRule> rules = ReadRules(family);
  // One question more than the rules, for "ppl": 12 rules make 13.
  VariableQuestions questions(link, static_cast<int>(rules.size()) + 1);
  const int ppl = questions.ask("ppl");
  struct Asked {
    const VariableRule *rule;
    int index;
  };
  QList<Asked> asked;
  bool bluetooth = false;
  for (const VariableRule &rule : rules) {
    // The flag starts false and is set by the BtMac rule, so a rule that needs Bluetooth has to
    // come after it or it is skipped.
    if (rule.needsBluetooth && !bluetooth) continue;
    const int index = questions.ask(QString::fromLatin1(rule.variable));
    // Keeps a pointer into rules, which stays valid because the list is const and outlives asked.
    asked.append({&rule, index});
    if (rule.kind == VariableRule::Kind::BtMac) {
      const VariableAnswer &mac = questions.answer(index);
      bluetooth = mac.read() && !mac.value.isEmpty();
      // Neither the command language nor the first setting answered: a printer that says
      // nothing, not one without settings. Say so now rather than after every variable.
      if (questions.answer(ppl).state == VariableAnswer::State::NoAnswer && mac.state == VariableAnswer::State::NoAnswer) {
        link.session().PrinterDestroy();
        return ReadFailure().withDetail("no answer to \"ppl\" and \"bt_mac\"");
      }
    }
  }
  questions.finish();
  link.session().PrinterDestroy();
  if (link.cancelled()) return CancelledFailure();

  // The command language decides the lists the other values are checked against.
  for (const VariableRule &rule : rules)
    if (rule.kind == VariableRule::Kind::Protocol && questions.answer(ppl).read() &&
        !VariableReplyFits(rule, ContextAfterRead(family, link.printer().PrinterName, link.lists(), std::nullopt),
                           questions.answer(ppl).value))
      questions.refuse(ppl);
  VariableFormRead read;
  read.ppl = questions.answer(ppl).ifRead();
  const VariableFormContext context = ContextAfterRead(family, link.printer().PrinterName, link.lists(), read.ppl);
  bool anyRead = false;
  for (const Asked &a : asked) {
    const VariableAnswer &answer = questions.answer(a.index);
    if (answer.read() && !VariableReplyFits(*a.rule, context, answer.value)) questions.refuse(a.index);
    // Fetched again because the line above may have refused it; one read variable is enough for
    // the form to succeed.
    anyRead = anyRead || questions.answer(a.index).read();
    read.replies.append({QString::fromLatin1(a.rule->variable), questions.answer(a.index)});
  }
  if (!anyRead && !read.ppl) {
    // Not one clean answer: a failure that says why, not a form of guesses.
    const VariableAnswer::State why = questions.answer(ppl).state;
    if (why == VariableAnswer::State::NoAnswer) return ReadFailure().withDetail("no variable answered");
    return Failure::of(Failure::Cause::BadAnswer, NotReadKey(why)).withDetail("no variable was read cleanly");
  }
  return read;
}

Status WriteVariableForm(PrinterLink &link, const QList<VariableWrite> &writes, QList<VariableReply> *readBack) {
  if (link.cancelled()) return CancelledFailure();
  const int open = link.PortOpenWithReport();
  if (open != 0) return OpenFailure(open);
  for (const VariableWrite &w : writes) {
    const Status sent = w.raw ? GdsSetValRaw(link, w.variable, w.value) : GdsSetVal(link, w.variable, w.value);
    // Lines before the failing one have already gone out; the rest are not sent and the printer is
    // not restarted.
    if (!sent.ok()) {
      link.session().PrinterDestroy();
      Failure f = sent.failure();
      return f.withDetail(w.variable);
    }
  }
  if (readBack) {
    VariableQuestions questions(link, static_cast<int>(writes.size()));
    QList<int> asked;
    for (const VariableWrite &w : writes) asked << questions.ask(w.variable);
    questions.finish();
    // Appends without clearing, so entries the caller's list already holds stay in front.
    for (int i = 0; i < writes.size(); ++i) readBack->append({writes[i].variable, questions.answer(asked[i])});
  }
  link.session().PrinterDestroy();
  // Its status is the result: a failed restart is reported even though every write went out.
  return GdsDo(link, "reset_printer");
}

}  // namespace ops
