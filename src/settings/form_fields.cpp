/*
 * Presents the controls of a block form as named fields that can be read and set as text.
 * FormFields groups the controls by field and must come first; FindFormField searches its result,
 * ShowField reads a field out of the parameter bytes and SetField checks a value and writes it
 * into them. The fields point into the form table, which must outlive them. The bytes belong to
 * the caller and are changed only by a SetField that succeeds.
 */
#include "settings/form_fields.h"

#include "base/data_files.h"
#include "settings/option_lists.h"

using namespace blockform;

namespace {

// Controls with these rules hold a position in a list of entries; the others hold text. A
// list-like rule left out here would get no entries and be handled as a text box.
bool isChoiceRule(Rule r) { return r == Rule::List || r == Rule::Codepage || r == Rule::Heat || r == Rule::Switch; }

// The form's own names first, then the field's clean choice names, else the entries as shown.
QStringList namesOf(const ControlSpec &c, const QStringList &entries) {
  // Cut to the number of entries, so that no name stands for a position the list does not have.
  if (!c.names.isEmpty()) return c.names.mid(0, entries.size());
  if (c.field->choices.empty()) return entries;
  QStringList names;
  // Names and entries stay parallel: with two choices and three entries, the third keeps its shown
  // text.
  for (int i = 0; i < entries.size(); ++i)
    names << (i < int(c.field->choices.size()) ? QString::fromUtf8(c.field->choices[size_t(i)]) : entries[i]);
  return names;
}

QString problemText(const FormField &f, const BoxProblem &p, const QString &input) {
  switch (p.kind) {
    case BoxProblem::Empty: return QStringLiteral("%1 needs a value").arg(f.name);
    case BoxProblem::NotNumber: return QStringLiteral("%1: \"%2\" is not a number").arg(f.name, input);
    case BoxProblem::OutOfRange: return QStringLiteral("%1 takes %2, not %3").arg(f.name, f.accepted(), input);
    case BoxProblem::TooLong: return QStringLiteral("%1 takes at most %2 characters").arg(f.name).arg(p.limit);
    case BoxProblem::Blank:
      return QStringLiteral("%1 cannot hold a blank or control character: the printer ends the text there").arg(f.name);
    case BoxProblem::BadCharacter:
      return QStringLiteral("%1 cannot hold the character \"%2\"").arg(f.name, p.character);
    case BoxProblem::Voltage: return QStringLiteral("%1 takes %2").arg(f.name, f.accepted());
  }
  return f.name;
}

}  // namespace

bool FormField::isChoice() const { return !controls.isEmpty() && isChoiceRule(controls.front()->rule); }

QString FormField::unit() const { return controls.isEmpty() ? QString() : controls.front()->unit; }

QString FormField::accepted() const {
  if (controls.isEmpty()) return {};
  // The first control speaks for the whole field. A Number box with upper 500 and unit mm gives
  // "0-500 mm"; an Octet box describes the whole address.
  const ControlSpec &c = *controls.front();
  const QString unit = c.unit.isEmpty() ? QString() : " " + c.unit;
  switch (c.rule) {
    case Rule::Length:
    case Rule::Number: return QStringLiteral("0-%1%2").arg(c.upper).arg(unit);
    case Rule::Octet: return QStringLiteral("an address a.b.c.d of numbers 0-255");
    case Rule::Text:
    case Rule::TrimmedText: return QStringLiteral("up to %1 characters").arg(field->max);
    case Rule::Voltage: return QStringLiteral("0-3.3 V");
    default: return "one of " + names.join(", ");
  }
}

QList<FormField> FormFields(const FormSpec &formTable, const QString &model, const ModelLists &lists) {
  const QSet<QString> locked = LockedControls(formTable, model, lists);
  QList<FormField> fields;
  for (const ControlSpec *c : formTable.ordered(formTable.decodeOrder)) {
    const QString name = QString::fromLatin1(c->field->name);
    // This pointer goes into the list, and append may move the elements, so it is looked up anew
    // for each control and set again after an append.
    FormField *f = nullptr;
    for (FormField &known : fields)
      if (known.name == name) f = &known;
    if (!f) {
      fields.append(FormField{name, c->field, {}, {}, {}, false});
      f = &fields.last();
      // Entries and names come from the first control of a field only; later controls just join
      // it.
      if (isChoiceRule(c->rule)) {
        f->entries = Entries(*c, model, lists);
        f->names = namesOf(*c, f->entries);
      }
    }
    f->controls << c;
    // One locked control locks the whole field.
    f->locked = f->locked || IsLocked(formTable, *c, locked);
  }
  return fields;
}

const FormField *FindFormField(const QList<FormField> &fields, const QString &name) {
  for (const FormField &f : fields)
    if (f.name.compare(name, Qt::CaseInsensitive) == 0) return &f;
  return nullptr;
}

ShownValue ShowField(const FormField &f, const ParamBytes &b) {
  if (f.isChoice()) {
    const int pos = DecodePosition(*f.controls.front(), f.entries, b);
    if (pos >= 0 && pos < f.names.size()) return {f.names[pos], true};
    // When the stored value has no named position, the raw number is shown and the flag is false.
    return {QString::number(f.field->value(b)), false};
  }
  QStringList parts;
  for (const ControlSpec *c : f.controls) parts << DecodeText(*c, b);
  return {parts.join('.'), true};
}

std::optional<QString> SetField(const FormField &f, ParamBytes &b, const QString &value) {
  if (f.locked) return QStringLiteral("%1 cannot be changed on this model").arg(f.name);
  if (f.isChoice()) {
    const ControlSpec &c = *f.controls.front();
    int pos = -1;
    for (int i = 0; pos < 0 && i < f.names.size(); ++i)
      if (f.names[i].compare(value.trimmed(), Qt::CaseInsensitive) == 0) pos = i;
    // A code page may also be given by its number, when the form lists it.
    if (pos < 0 && c.rule == Rule::Codepage) {
      bool number = false;
      const int n = value.trimmed().toInt(&number);
      // Going through a number drops leading zeros, so "0437" looks for the same entry as "437". A
      // page the form does not list gives -1 and is refused below.
      if (number) pos = int(f.entries.indexOf(CodepageName(QString::number(n))));
    }
    if (pos < 0) return QStringLiteral("%1 takes %2, not \"%3\"").arg(f.name, f.accepted(), value);
    EncodePosition(c, f.entries, b, pos);
    return std::nullopt;
  }
  // Only a field with several boxes is split, so a dot in a single text box stays part of its
  // value. "10.0.0" for four boxes gives three parts and is refused.
  const QStringList parts = f.controls.size() > 1 ? value.split('.') : QStringList{value};
  if (parts.size() != f.controls.size())
    return QStringLiteral("%1 takes %2, not \"%3\"").arg(f.name, f.accepted(), value);
  // Parts are written to a copy, so a bad third part does not leave the first two changed in the
  // caller's bytes.
  ParamBytes next = b;
  for (int i = 0; i < parts.size(); ++i) {
    if (const auto problem = CheckBoxText(*f.controls[i], parts[i]))
      return f.controls.size() > 1 ? QStringLiteral("%1 takes %2, not \"%3\"").arg(f.name, f.accepted(), value)
                                   : problemText(f, *problem, value);
    EncodeText(*f.controls[i], next, parts[i]);
  }
  b = next;
  return std::nullopt;
}
