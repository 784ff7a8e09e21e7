/*
 * Looks up the table of a block form and moves single values between the block and what a control
 * shows. BlockFormSpec finds the table, ordered() lines its controls up by field, and Entries and
 * LockedControls adapt them to a model. Lists and radio groups then go through DecodePosition and
 * EncodePosition with the same entries, edit boxes through DecodeText, CheckBoxText and
 * EncodeText. A text must pass CheckBoxText first, because EncodeText has no checks of its own.
 */
#include "settings/form_tables.h"

#include "base/data_files.h"
#include "settings/form_builders.h"
#include "settings/option_lists.h"

#include <algorithm>

namespace blockform {

// The pointers refer to elements of `sections`, so they hold only while this spec lives and its
// lists stay unchanged.
QList<const ControlSpec *> FormSpec::controls() const {
  QList<const ControlSpec *> all;
  for (const SectionSpec &s : sections)
    for (const ControlSpec &c : s.controls) all << &c;
  return all;
}

const ControlSpec *FormSpec::find(const QString &name) const {
  for (const ControlSpec *c : controls())
    if (c->name == name) return c;
  return nullptr;
}

// Compares addresses, not names: the control must come from this very spec, and a copy of one
// gives null.
const SectionSpec *FormSpec::sectionOf(const ControlSpec &control) const {
  for (const SectionSpec &s : sections)
    for (const ControlSpec &c : s.controls)
      if (&c == &control) return &s;
  return nullptr;
}

// Takes the field names in turn and collects the controls that edit each. An address field has
// four, sorted by octet, so "IP" gives bytes 0, 1, 2, 3 wherever the boxes stand in the form. A
// name without a control adds nothing, and a repeated name adds its controls only once.
QList<const ControlSpec *> FormSpec::ordered(const QStringList &fieldOrder) const {
  QList<const ControlSpec *> out;
  const QList<const ControlSpec *> all = controls();
  for (const QString &field : fieldOrder) {
    QList<const ControlSpec *> same;
    for (const ControlSpec *c : all)
      if (c->field && QString::fromLatin1(c->field->name) == field && !out.contains(c)) same << c;
    std::stable_sort(same.begin(), same.end(), [](auto *a, auto *b) { return a->octet < b->octet; });
    out += same;
  }
  // A control the order forgets is still decoded and written, never silently dropped.
  for (const ControlSpec *c : all)
    if (c->field && !out.contains(c)) out << c;
  return out;
}

const FormSpec *BlockFormSpec(ParameterForm form) {
  if (const FormSpec *s = M73LayoutSpec(form)) return s;
  return BvmKeshJ58LayoutSpec(form);
}

bool PassesNumberKeyFilter(int key, const QString &text) {
  // Tab can carry character 9 as its text, which the test below would discard, so it is recognised
  // by its key code.
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab || text.isEmpty()) return true;
  const char16_t c = text.at(0).unicode();
  return c == 8 || c == 13 || (c >= '0' && c <= '9') || c == 127;
}

QStringList Entries(const ControlSpec &c, const QString &model, const ModelLists &lists) {
  switch (c.fill) {
    case Fill::Speeds: {
      // A model whose top speed is 4 gets "2", "3", "4"; the designed items are not used.
      QStringList speeds;
      for (int v = 2; v <= HighestSpeed(model, lists); ++v) speeds << QString::number(v);
      return speeds;
    }
    case Fill::Codepages: {
      QStringList names;
      for (const CodepageRow &row : CodepageTable()) names << row.name;
      return names;
    }
    case Fill::None:
      break;
  }
  return c.items;
}

// Section names and control names share this one set; IsLocked looks for both.
QSet<QString> LockedControls(const FormSpec &formTable, const QString &model, const ModelLists &lists) {
  QSet<QString> locked;
  if (lists.contains("OnlyChinese", model)) {
    if (formTable.onlyChinese == OnlyChinese::HideLanguage) locked << "gpbLanguage";
    else if (formTable.onlyChinese == OnlyChinese::DisableCodepage) locked << "cmbCodepage";
  }
  for (const ModelLock &lock : formTable.locks)
    if (lock.applies(model)) locked << lock.target;
  return locked;
}

bool IsLocked(const FormSpec &formTable, const ControlSpec &c, const QSet<QString> &locked) {
  if (locked.contains(c.name)) return true;
  const SectionSpec *section = formTable.sectionOf(c);
  return section && !section->name.isEmpty() && locked.contains(section->name);
}

int DecodePosition(const ControlSpec &c, const QStringList &entries, const ParamBytes &b) {
  const FieldDesc &f = *c.field;
  switch (c.rule) {
    case Rule::List: {
      // With a field minimum of 1, a stored 3 is position 2. A stored value below the minimum or
      // past the last entry gives -1 rather than a neighbouring entry.
      const int pos = f.value(b) - f.min;
      return pos >= 0 && pos < entries.size() ? pos : -1;
    }
    // A stored 13 becomes "PC857(Turkish)", position 7. Two rows hold 0, and the first of them,
    // "Default", is the one found.
    case Rule::Codepage:
      // CodepageName gives "0" for a number no row holds, and no entry is called "0".
      return int(entries.indexOf(CodepageName(QString::number(f.value(b)))));
    case Rule::Heat:
      return int(entries.indexOf(QString::number(f.value(b))));
    case Rule::Switch:
      return f.value(b) != 0 ? 1 : 0;
    default:
      return -1;
  }
}

void EncodePosition(const ControlSpec &c, const QStringList &entries, ParamBytes &b, int position) {
  const FieldDesc &f = *c.field;
  // Position -1, which DecodePosition gives for an unlisted value, leaves the stored bytes as they
  // are.
  if (position < 0 || position >= entries.size()) return;
  switch (c.rule) {
    case Rule::List: f.setValue(b, position + f.min); break;
    case Rule::Codepage: f.setValue(b, CodepageNumber(entries[position]).toInt()); break;
    case Rule::Heat: f.setValue(b, entries[position].toInt()); break;
    case Rule::Switch: f.setValue(b, position); break;
    default: break;
  }
}

QString DecodeText(const ControlSpec &c, const ParamBytes &b) {
  const FieldDesc &f = *c.field;
  switch (c.rule) {
    case Rule::Length:
    case Rule::Number: return QString::number(f.value(b));
    case Rule::Octet: return QString::number(f.octet(b, c.octet));
    case Rule::Text:
    case Rule::TrimmedText: return f.text(b);
    case Rule::Voltage: return QString::number(f.volts(b), 'f', 1);
    default: return {};
  }
}

// Returns the first problem found, or nothing when the text can be stored. Numbers are tested for
// empty, then unreadable, then out of range: "-5" reads as a number and is OutOfRange, while
// digits too large for an int are NotNumber.
std::optional<BoxProblem> CheckBoxText(const ControlSpec &c, const QString &text) {
  const QString trimmed = text.trimmed();
  switch (c.rule) {
    case Rule::Length:
    case Rule::Number:
    case Rule::Octet: {
      if (trimmed.isEmpty()) return BoxProblem{BoxProblem::Empty, {}, 0};
      bool ok = false;
      const int v = trimmed.toInt(&ok, 10);
      if (!ok) return BoxProblem{BoxProblem::NotNumber, {}, 0};
      // A control's own limit goes before the field's; -1 means it has none.
      const int upper = c.upper >= 0 ? c.upper : c.field->max;
      if (v < 0 || v > upper) return BoxProblem{BoxProblem::OutOfRange, {}, upper};
      return std::nullopt;
    }
    case Rule::Text:
    case Rule::TrimmedText: {
      // Only TrimmedText forgives outer blanks: " ab " passes there but is a Blank problem for
      // Text. A blank inside is refused for both, and an empty text passes.
      const QString s = c.rule == Rule::TrimmedText ? trimmed : text;
      for (QChar ch : s) {
        // One byte per character: a character beyond 8 bits would reach the printer as another one.
        if (ch.unicode() > 0xFF) return BoxProblem{BoxProblem::BadCharacter, QString(ch), 0};
        // The printer reads the text back up to its first blank or control character.
        if (ch.unicode() <= 32) return BoxProblem{BoxProblem::Blank, QString(ch), 0};
      }
      if (s.size() > c.field->max) return BoxProblem{BoxProblem::TooLong, {}, c.field->max};
      return std::nullopt;
    }
    case Rule::Voltage: {
      if (trimmed.isEmpty()) return BoxProblem{BoxProblem::Empty, {}, 0};
      bool ok = false;
      const double v = trimmed.toDouble(&ok);
      if (!ok) return BoxProblem{BoxProblem::NotNumber, {}, 0};
      // Counts above 16 bits would wrap into a small voltage: refuse what the sensor cannot hold.
      if (!(v >= 0.0 && v <= 3.3)) return BoxProblem{BoxProblem::Voltage, {}, 0};
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// A number that cannot be read would be stored as 0 here, hence the need for CheckBoxText first.
void EncodeText(const ControlSpec &c, ParamBytes &b, const QString &text) {
  const FieldDesc &f = *c.field;
  const QString trimmed = text.trimmed();
  switch (c.rule) {
    case Rule::Length:
    case Rule::Number: f.setValue(b, trimmed.toInt()); break;
    case Rule::Octet: f.setOctet(b, c.octet, trimmed.toInt()); break;
    case Rule::Text: f.setText(b, text); break;
    case Rule::TrimmedText: f.setText(b, trimmed); break;
    case Rule::Voltage: f.setVolts(b, trimmed.toDouble()); break;
    default: break;
  }
}

}  // namespace blockform
