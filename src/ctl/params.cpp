// labelctl's parameter commands: the block, or the named variables, as the model's form reads
// and writes them, through the same operations.
#include "ctl/cli.h"

#include "ops/param_forms.h"
#include "ops/printer_queries.h"
#include "paraset/form_fields.h"
#include "protocol/variable_protocol.h"

#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>
#include <QTextStream>

namespace ctl {

namespace {

QString BlockHex(const ParamBlock &b) {
  return QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<qsizetype>(b.size())).toHex();
}

CtlResult LocalFailure(const QString &message) { return CtlResult::fail(Failure::of(Failure::Cause::Local, {}), message); }

std::optional<CtlResult> SaveText(const QString &path, const QString &content) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(content.toUtf8()) < 0 || !f.flush() || !f.commit())
    return LocalFailure(path + ": " + f.errorString());
  return std::nullopt;
}

// Printers that keep their settings as named variables: the variables their form reads and
// writes, in the form's order.
CtlResult VariableParams(CommandContext &c, VariableFamily family, const QString &sub, const QStringList &rest,
                         const QMap<QString, QString> &backup) {
  const QString familyName = family == VariableFamily::ZQA ? "ZQA" : "ZQU";
  const QList<VariableRule> writes = WriteRules(family);
  auto writable = [&](const QString &name) -> const VariableRule * {
    for (const VariableRule &r : writes)
      if (name == QLatin1String(r.variable)) return &r;
    return nullptr;
  };
  // What to change, checked before the printer is asked anything.
  QList<VariableWrite> changes;
  if (sub == "set") {
    for (const QString &a : rest) {
      const qsizetype eq = a.indexOf('=');
      const QString name = a.left(eq), value = a.mid(eq + 1);
      const VariableRule *rule = eq > 0 ? writable(name) : nullptr;
      if (!rule) return CtlResult::usage("no variable " + name + " is set by the " + familyName + " form");
      if (!IsLineSafe(value)) return CtlResult::fail(Failure::of(Failure::Cause::Invalid, "_Err_LineShape").withDetail(name));
      changes << VariableWrite{name, value, rule->raw};
    }
  }
  if (sub == "restore" && backup.value("layout") != familyName)
    return CtlResult::usage("the backup is of layout " + backup.value("layout") + ", this printer uses " + familyName +
                            "; nothing written");

  QList<VariableReply> current;
  if (sub != "set") {
    const Result<VariableFormRead> read =
        c.run<Result<VariableFormRead>>([family](PrinterLink &l) { return ops::ReadVariableForm(l, family); });
    if (!read.ok()) return CtlResult::fail(read.failure());
    for (const VariableReply &r : read->replies)
      if (r.variable != "bt_mac") current << r;
  }
  if (sub == "get" || sub == "backup") {
    QStringList lines, missing;
    QJsonObject values;
    for (const VariableReply &r : current) {
      if (!r.value) {
        missing << r.variable;
        continue;
      }
      values.insert(r.variable, *r.value);
      lines << (sub == "backup" ? "var." : "") + r.variable + "=" + *r.value;
    }
    if (sub == "get") {
      if (!missing.isEmpty())
        return CtlResult::fail(ReadFailure().withDetail("no answer for " + missing.join(", ")));
      return CtlResult::done(lines.join('\n'), {{"form", "T_frmParaSet_" + familyName}, {"layout", familyName},
                                                {"variables", values}});
    }
    const Result<QString> firmware = c.run<Result<QString>>(ops::ReadFirmwareVersion);
    const QString content = QString("# labelctl parameter backup\nmodel=%1\nlayout=%2\nfirmware=%3\n%4\n")
                                .arg(c.printer.PrinterName, familyName, firmware.ok() ? firmware.value() : QString(),
                                     lines.join('\n'));
    if (auto failed = SaveText(rest[0], content)) return *failed;
    if (!missing.isEmpty())
      return CtlResult::fail(ReadFailure().withDetail("saved without " + missing.join(", ")));
    return CtlResult::done("saved " + rest[0]);
  }
  if (sub == "restore") {
    QStringList shown;
    for (const VariableReply &now : current) {
      const QString key = "var." + now.variable;
      const VariableRule *rule = writable(now.variable);
      if (!backup.contains(key) || !rule || backup.value(key) == now.value.value_or(QString())) continue;
      if (!IsLineSafe(backup.value(key))) continue;
      changes << VariableWrite{now.variable, backup.value(key), rule->raw};
      shown << QString("%1: %2 -> %3").arg(now.variable, now.value.value_or("?"), backup.value(key));
    }
    c.out << (shown.isEmpty() ? QStringLiteral("no variable changes") : shown.join('\n')) << Qt::endl;
    if (!c.options.yes || changes.isEmpty())
      return CtlResult::done(c.options.yes ? QString() : QStringLiteral("nothing written; add --yes to write"));
  }
  // In the form's write order.
  QList<VariableWrite> ordered;
  for (const VariableRule &r : writes)
    for (const VariableWrite &w : changes)
      if (w.variable == QLatin1String(r.variable)) ordered << w;
  const Status written = c.run<Status>([ordered](PrinterLink &l) { return ops::WriteVariableForm(l, ordered); });
  if (!written.ok()) return CtlResult::fail(written.failure());
  return CtlResult::done(c.text("_ParaSet_OK"));
}

CtlResult Params(CommandContext &c) {
  const QString sub = c.options.args.value(0);
  if (sub != "get" && sub != "set" && sub != "backup" && sub != "restore")
    return CtlResult::usage("usage: params get|set|backup|restore");
  const QStringList rest = c.options.args.mid(1);
  if (sub == "set" && rest.isEmpty()) return CtlResult::usage("params set needs FIELD=VALUE");
  if ((sub == "backup" || sub == "restore") && rest.size() != 1) return CtlResult::usage("params " + sub + " needs FILE");

  // A restore file is checked before the printer is asked anything.
  QMap<QString, QString> backup;
  if (sub == "restore") {
    QFile f(rest[0]);
    if (!f.open(QIODevice::ReadOnly))
      return CtlResult::fail(Failure::of(Failure::Cause::Local, "_Err_FileNotExist").withDetail(rest[0]));
    for (const QByteArray &line : f.readAll().split('\n')) {
      const QString l = QString::fromUtf8(line).trimmed();
      if (l.isEmpty() || l.startsWith('#')) continue;
      backup.insert(l.section('=', 0, 0).trimmed(), l.section('=', 1).trimmed());
    }
  }

  const Result<FormChoice> chosen = c.run<Result<FormChoice>>(ops::OpenParameterForm);
  if (!chosen.ok()) return CtlResult::fail(chosen.failure());
  const ParameterFormInfo &form = FormInfo(chosen->form);
  if (form.family) return VariableParams(c, *form.family, sub, rest, backup);
  const BlockLayout layout = *form.layout;
  const QString formClass = QString::fromLatin1(form.className);

  const bool probe = form.probesCommandSet;
  const Result<FormBlock> read = c.run<Result<FormBlock>>([probe](PrinterLink &l) { return ops::ReadFormBlock(l, probe); });
  if (!read.ok()) return CtlResult::fail(read.failure());
  c.printer.ProtocolKind = read->commandSet;
  const ParamBlock &block = read->block;
  const QList<FormField> fields = FormFields(*blockform::BlockFormSpec(chosen->form), c.printer.PrinterName, c.app.modelLists);

  if (sub == "get") {
    if (c.options.raw) return CtlResult::done(BlockHex(block), {{"block", BlockHex(block)}});
    QJsonObject values;
    QStringList lines;
    for (const FormField &f : fields) {
      values.insert(f.name, ShowField(f, block).text);
      lines << f.name + "=" + ShowField(f, block).text;
    }
    return CtlResult::done(lines.join('\n'), {{"form", formClass}, {"layout", LayoutName(layout)}, {"fields", values}});
  }

  if (sub == "backup") {
    const Result<QString> firmware = c.run<Result<QString>>(ops::ReadFirmwareVersion);
    const QString content = QString("# labelctl parameter backup\nmodel=%1\nlayout=%2\nfirmware=%3\nblock=%4\n")
                                .arg(c.printer.PrinterName, LayoutName(layout),
                                     firmware.ok() ? firmware.value() : QString(), BlockHex(block));
    if (auto failed = SaveText(rest[0], content)) return *failed;
    return CtlResult::done("saved " + rest[0]);
  }

  ParamBlock wanted = block;
  QStringList named;
  if (sub == "set") {
    for (const QString &a : rest) {
      const qsizetype eq = a.indexOf('=');
      const FormField *f = eq > 0 ? FindFormField(fields, a.left(eq)) : nullptr;
      if (!f) return CtlResult::usage("no field " + a.left(eq) + " in layout " + LayoutName(layout));
      if (const auto why = SetField(*f, wanted, a.mid(eq + 1))) return CtlResult::usage(*why);
      named << f->name;
    }
  } else {
    if (backup.value("layout").compare(LayoutName(layout), Qt::CaseInsensitive) != 0)
      return CtlResult::usage("the backup is of layout " + backup.value("layout") + ", this printer uses " +
                              LayoutName(layout) + "; nothing written");
    const QByteArray bytes = QByteArray::fromHex(backup.value("block").toLatin1());
    if (bytes.size() != 256) return CtlResult::usage("the backup holds no whole block; nothing written");
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char *>(wanted.data()));
    QStringList changes;
    for (const FormField &f : fields) {
      if (ShowField(f, block).text == ShowField(f, wanted).text) continue;
      changes << QString("%1: %2 -> %3").arg(f.name, ShowField(f, block).text, ShowField(f, wanted).text);
      named << f.name;
    }
    c.out << (changes.isEmpty() ? QStringLiteral("no field changes") : changes.join('\n')) << Qt::endl;
    if (!c.options.yes) return CtlResult::done("nothing written; add --yes to write");
  }

  const Status written = c.run<Status>([wanted](PrinterLink &l) { return WriteParamBlock(l, wanted); });
  if (!written.ok()) return CtlResult::fail(written.failure());
  // Read back and compare every field that was asked for.
  const Result<ParamBlock> check = c.run<Result<ParamBlock>>(ReadParamBlock);
  if (!check.ok()) return CtlResult::fail(check.failure());
  QStringList mismatches;
  for (const QString &n : named) {
    const FormField *f = FindFormField(fields, n);
    if (ShowField(*f, check.value()).text != ShowField(*f, wanted).text)
      mismatches << QString("%1 is %2, not %3").arg(n, ShowField(*f, check.value()).text, ShowField(*f, wanted).text);
  }
  if (!mismatches.isEmpty())
    return CtlResult::fail(Failure::of(Failure::Cause::Mismatch, {}), "the printer did not keep: " + mismatches.join("; "));
  return CtlResult::done(c.text("_ParaSet_OK"));
}

}  // namespace

QList<Command> ParamCommands() {
  return {{"params",
           "  params get [--json] [--raw]       the stored settings, every field by name\n"
           "  params set FIELD=VALUE ...        change the named fields, write, read back\n"
           "  params backup FILE                all settings to a file\n"
           "  params restore FILE [--yes]       show what a backup changes; with --yes write it\n",
           true, Params}};
}

}  // namespace ctl
