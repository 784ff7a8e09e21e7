/*
 * Runs one variable or action exchange per call. A port that fails to open ends GetVariable and
 * SetVariable with its code; once a line has been tried, the port is closed before the result goes
 * back.
 */
#include "ops/variables.h"

#include "link/printer_link.h"
#include "printer/variable_lines.h"

namespace ops {

Result<QString> GetVariable(PrinterLink &link, const QString &name) {
  const int open = link.PortOpenWithReport();
  if (open != 0) return OpenFailure(open);
  VariableQuestions questions(link, 1);
  const int asked = questions.ask(name);
  questions.finish();
  // Closed before the cancel and the answer are looked at, so neither result leaves the port held.
  link.session().PortClose();
  if (link.cancelled()) return CancelledFailure();
  return AnswerResult(questions.answer(asked), name);
}

Status SetVariable(PrinterLink &link, const QString &name, const QString &value, bool raw) {
  const int open = link.PortOpenWithReport();
  if (open != 0) return OpenFailure(open);
  const Status sent = raw ? GdsSetValRaw(link, name, value) : GdsSetVal(link, name, value);
  link.session().PortClose();
  return sent;
}

Status RunAction(PrinterLink &link, const QString &name, const QStringList &arguments) {
  Status sent;
  // The argument count picks the line's shape; three or more are refused before anything is sent.
  if (arguments.isEmpty()) sent = GdsDo(link, name);
  else if (arguments.size() == 1) sent = GdsDoArg(link, name, arguments[0]);
  else if (arguments.size() == 2) sent = GdsDoItem(link, name, arguments[0], arguments[1]);
  else return Failure::of(Failure::Cause::Invalid, "_Err_LineShape").withDetail("at most two arguments");
  link.session().PortClose();
  return sent;
}

}  // namespace ops
