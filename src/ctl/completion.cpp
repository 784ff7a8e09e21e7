// labelctl __complete: what the shell completion scripts (packaging/completion/) offer, one
// candidate a line. Nothing is sent to a printer: field names come from the model's form.
#include "ctl/cli.h"

#include "settings/form_dispatch.h"
#include "settings/form_fields.h"
#include "settings/variable_rules.h"

#include <QSet>
#include <QTextStream>

namespace ctl {

namespace {

// The value of --NAME in the words typed so far ("--NAME V" or "--NAME=V"), the last one given.
QString OptionValue(const QStringList &words, const QString &name) {
  QString value;
  for (int i = 0; i < words.size(); ++i) {
    if (words[i] == name && i + 1 < words.size()) value = words[i + 1];
    else if (words[i].startsWith(name + "=")) value = words[i].mid(name.size() + 1);
  }
  return value;
}

// The model the typed command line is for: --model, else the model of --printer (an index or a
// name of the list), else of $LABELCTL_PRINTER.
QString ModelOf(const AppContext &app, const QStringList &words, const QString &defaultPrinter) {
  if (const QString model = OptionValue(words, "--model"); !model.isEmpty()) return model;
  QString printer = OptionValue(words, "--printer");
  if (printer.isEmpty()) printer = defaultPrinter;
  if (printer.isEmpty()) return {};
  const QList<PrinterEntry> entries = app.printerList().loadEntries(QString()).entries;
  bool isIndex = false;
  const int index = printer.toInt(&isIndex);
  if (isIndex && index >= 0 && index < entries.size()) return entries[index].name;
  for (const PrinterEntry &e : entries)
    if (e.name == printer) return e.name;
  return {};
}

// The field names of a model's form; where the form depends on the firmware, those of both.
QStringList FieldNames(const AppContext &app, const QString &model) {
  QStringList names;
  for (const bool newer : {true, false}) {
    const ParameterForm form = ChooseParameterForm(model, app.modelLists, [newer](const QString &) { return newer; });
    if (const auto family = FormInfo(form).family) {
      const VariableFormContext context = ContextAfterRead(*family, model, app.modelLists, std::nullopt);
      for (const VariableField &f : VariableFields(context)) names << f.name;
    } else if (const blockform::FormSpec *table = blockform::BlockFormSpec(form)) {
      for (const FormField &f : FormFields(*table, model, app.modelLists)) names << f.name;
    }
  }
  names.removeDuplicates();
  return names;
}

}  // namespace

int Complete(const AppContext &app, const QStringList &words, const QString &defaultPrinter, QTextStream &out) {
  const QString what = words.value(0);
  const QStringList rest = words.mid(1);
  QStringList candidates;
  if (what == "commands") {
    candidates << "help";
    for (const Command &c : Commands()) candidates << c.name;
  } else if (what == "options") {
    candidates = GlobalOptions();
    for (const Command &c : Commands())
      if (c.name == rest.value(0)) candidates << c.flags << c.valueOptions;
  } else if (what == "printers") {
    for (const PrinterEntry &e : app.printerList().loadEntries(QString()).entries) candidates << e.name;
    candidates.removeDuplicates();
  } else if (what == "fields") {
    const QString model = ModelOf(app, rest, defaultPrinter);
    if (!model.isEmpty()) candidates = FieldNames(app, model);
  } else {
    return kExitUsage;
  }
  for (const QString &c : candidates) out << c << '\n';
  out.flush();
  return kExitOk;
}

}  // namespace ctl
