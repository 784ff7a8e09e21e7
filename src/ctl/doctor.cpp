// labelctl doctor: why a printer cannot be reached, with the cure for each cause.
#include "ctl/cli.h"

#include "base/control_chars.h"
#include "diag/connection_doctor.h"

#include <QJsonArray>
#include <QTextStream>

namespace ctl {

namespace {

// The check, result and message are present for each finding. The cure, device and holders are
// added only when there is something to say, so a reader must allow for their absence.
QJsonObject FindingJson(const diag::Finding &f, const Language &language) {
  QJsonObject json{{"check", diag::CheckName(f.check)},
                   {"result", diag::VerdictName(f.verdict)},
                   {"message", diag::FindingText(f, language)}};
  const QString cure = diag::CureText(f, language);
  if (!cure.isEmpty()) json.insert("cure", cure);
  if (!f.device.isEmpty()) json.insert("device", f.device);
  // Keyed on the kind of check, not on the list being filled: a device check that found none gives
  // an empty array, while other checks have no "devices" key.
  if (f.check == diag::Finding::Check::Device) json.insert("devices", QJsonArray::fromStringList(f.devices));
  if (!f.holders.isEmpty()) {
    QJsonArray holders;
    for (const diag::ProcessHolder &h : f.holders) holders.append(QJsonObject{{"pid", h.pid}, {"name", h.name}});
    json.insert("holders", holders);
  }
  return json;
}

// The text form: the printer, then one line per check and its cure below it.
QString ReportLines(const CommandContext &c, const diag::DoctorReport &report) {
  // Process and device names come from the system and the printer list: shown, never obeyed.
  QString text = VisibleText(c.printer.PrinterName + " (" + c.printer.PortString + ")") + "\n";
  for (const diag::Finding &f : report.findings) {
    // The width of -5 pads the verdict on the right to five characters, so a two-letter verdict
    // gets three spaces. With the two leading spaces and the one after it, the message starts at
    // column 8, which is why the cure below is indented by eight spaces.
    text += QStringLiteral("  %1 %2\n").arg(diag::VerdictName(f.verdict), -5).arg(VisibleText(diag::FindingText(f, c.app.language)));
    const QString cure = diag::CureText(f, c.app.language);
    if (!cure.isEmpty()) text += "        " + VisibleText(cure) + "\n";
  }
  return text;
}

// Calls the checks directly with the port string, not through c.run as the commands that need a
// PrinterLink do. The report is gathered in full before anything is printed.
CtlResult Doctor(CommandContext &c) {
  const diag::DoctorReport report = diag::RunDoctor(c.printer.PortString, diag::SystemDoctorEnvironment());
  QJsonArray checks;
  for (const diag::Finding &f : report.findings) checks.append(FindingJson(f, c.app.language));
  const QJsonObject json{{"checks", checks}};
  // The text report is written and flushed here, so the result returned below needs no text of its
  // own on success.
  if (!c.options.json) c.out << ReportLines(c, report) << Qt::flush;
  if (report.ok()) return CtlResult::done({}, json);
  // Finding a cause is a failure of the command, so a script can tell from the result that
  // something is wrong. The JSON is attached afterwards so that the checks, with their cures,
  // reach the reader in this case too.
  CtlResult failed = CtlResult::fail(Failure::of(Failure::Cause::Unreachable, QStringLiteral("cause_found")),
                                     QStringLiteral("a cause was found (see the checks)"));
  failed.json = json;
  return failed;
}

}  // namespace

// The true asks for a chosen printer, since Doctor reads its name and port from the context.
QList<Command> DoctorCommands() {
  return {Command{"doctor",
                  "  doctor [--all] [--json]           why the printer cannot be reached: its device, access rights,\n"
                  "                                    other programs holding it, ModemManager, the network address;\n"
                  "                                    each failed check with its cure\n",
                  true, Doctor}};
}

}  // namespace ctl
