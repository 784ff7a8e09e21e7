// labelctl apply: a fleet's printers brought to the settings of a desired-settings file (and
// FIELD=VALUE given beside it), each through its own form, writing only what differs.
#include "ctl/param_apply.h"

#include "base/control_chars.h"
#include "base/input_file.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextStream>

namespace ctl {

namespace {

// A desired-settings file is a few kilobytes; a much larger file is no such file.
constexpr qint64 kLargestSettingsFile = 1024 * 1024;

// FIELD=VALUE as `params set` takes it; any other word is the file.
bool IsAssignment(const QString &word) {
  static const QRegularExpression field(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*="));
  return field.match(word).hasMatch();
}

struct ApplyArgs {
  QString file;
  QStringList assignments;
  bool check = false, diff = false;
};

std::variant<ApplyArgs, QString> ParseArgs(const QStringList &args) {
  ApplyArgs out;
  for (const QString &a : args) {
    if (a == "--check") out.check = true;
    else if (a == "--diff") out.diff = true;
    else if (IsAssignment(a)) out.assignments << a;
    else if (out.file.isEmpty()) out.file = a;
    else return QString("apply takes one FILE, not %1 and %2").arg(out.file, a);
  }
  if (out.file.isEmpty() && out.assignments.isEmpty()) return QStringLiteral("apply needs a FILE or FIELD=VALUE");
  return out;
}

// The file and the command line's settings; an error that names the file and line.
std::variant<DesiredSettings, QString> Load(const ApplyArgs &args) {
  DesiredSettings desired;
  if (!args.file.isEmpty()) {
    const auto read = ReadInputFile(args.file, kLargestSettingsFile);
    if (const auto *refused = std::get_if<InputFileProblem>(&read)) return args.file + ": " + refused->detail;
    auto parsed = DesiredSettings::parse(std::get<QByteArray>(read), args.file);
    if (const auto *error = std::get_if<QString>(&parsed)) return *error;
    desired = std::get<DesiredSettings>(parsed);
  }
  for (const QString &a : args.assignments) desired.addCommandLine(a.section('=', 0, 0), a.mid(a.indexOf('=') + 1));
  return desired;
}

std::optional<QString> CheckApply(const Options &o) {
  const auto args = ParseArgs(o.args);
  if (const auto *error = std::get_if<QString>(&args)) return *error;
  const auto loaded = Load(std::get<ApplyArgs>(args));
  if (const auto *error = std::get_if<QString>(&loaded)) return *error;
  return std::nullopt;
}

const char *StatusName(ApplyReport::Status s) {
  switch (s) {
    case ApplyReport::Status::Unchanged: return "unchanged";
    case ApplyReport::Status::Changed: return "changed";
    case ApplyReport::Status::Failed: return "failed";
  }
  return "failed";
}

// One printer's result as the common JSON shape of labelctl's commands: {"schema":1, "result":
// {"changed", "status", "changes": [{"field", "before", "after", "kept"}]}}; the printer, its
// port, "ok" and "error" are added where every command's result is printed.
QJsonObject ApplyJson(const ApplyReport &r, bool check) {
  QJsonArray changes;
  for (const FieldChange &c : r.changes)
    changes.append(QJsonObject{{"field", c.field},
                               {"before", c.before ? QJsonValue(*c.before) : QJsonValue()},
                               {"after", c.after},
                               {"kept", c.kept ? QJsonValue(*c.kept) : QJsonValue()}});
  // Ansible's convention: with check, "changed" says what a run would change.
  const bool changed = r.status == ApplyReport::Status::Failed ? r.written : !r.changes.isEmpty() && (check || r.written);
  QJsonObject result{{"changed", changed}, {"status", StatusName(r.status)}, {"changes", changes}};
  if (!r.form.isEmpty()) result.insert("form", r.form);
  return result;
}

CtlResult Apply(CommandContext &c) {
  const ApplyArgs args = std::get<ApplyArgs>(ParseArgs(c.options.args));
  const auto loaded = Load(args);
  if (const auto *error = std::get_if<QString>(&loaded)) return CtlResult::usage(*error);  // changed since the check
  const ApplyReport report = ApplyParams(c, std::get<DesiredSettings>(loaded), args.check);
  const QJsonObject json = ApplyJson(report, args.check);

  QStringList changes;
  for (const FieldChange &f : report.changes)
    changes << QString("%1: %2 -> %3").arg(f.field, f.before ? VisibleText(*f.before) : QStringLiteral("(not read)"), VisibleText(f.after));
  if (args.diff && !c.options.json && !report.changes.isEmpty()) {
    const QString printer = VisibleText(c.printer.PrinterName + " (" + c.printer.PortString + ")");
    c.out << "--- " << printer << "\n+++ " << printer << (args.check ? " (would be)" : " (now)") << "\n";
    for (const FieldChange &f : report.changes) {
      c.out << "-" << f.field << "=" << (f.before ? VisibleText(*f.before) : QString()) << "\n";
      c.out << "+" << f.field << "=" << VisibleText(f.after) << "\n";
    }
  }
  if (report.status == ApplyReport::Status::Failed) {
    CtlResult failed = report.failure;
    for (auto it = json.begin(); it != json.end(); ++it) failed.json.insert(it.key(), it.value());
    return failed;
  }
  if (report.status == ApplyReport::Status::Unchanged) return CtlResult::done("unchanged", json);
  if (args.check) return CtlResult::done("would change (nothing written): " + changes.join("; "), json);
  return CtlResult::done("changed: " + changes.join("; "), json);
}

}  // namespace

QList<Command> ApplyCommands() {
  return {{"apply",
           "  apply [FILE] [FIELD=VALUE ...] [--check] [--diff]   bring the printers to the settings of a\n"
           "                                    desired-settings file (docs/apply.md) and of FIELD=VALUE:\n"
           "                                    each read, compared through its own form (a field or value\n"
           "                                    the form lacks is refused before anything is written), only\n"
           "                                    the fields that differ written and read back; per printer\n"
           "                                    changed, unchanged or failed with each field before -> after.\n"
           "                                    --check writes nothing; --diff shows the changes as a diff\n",
           true, Apply, QStringList{"--check", "--diff"}, QStringList{}, CheckApply}};
}

}  // namespace ctl
