/*
 * Turns the text of a settings file into an ordered list of sections and works out which value
 * each field gets for one printer. parse goes line by line, adds settings to the section opened
 * last and stops at the first error. addCommandLine fills a separate list, which settingsFor lays
 * over the matching sections. Ask needsSerial before building the target, because a serial section
 * matches only when the target's serial is filled in.
 */
#include "settings/desired_settings.h"

#include "settings/form_dispatch.h"

#include <QStringDecoder>
#include <algorithm>
#include <utility>

namespace {

using Kind = DesiredSection::Kind;

// Row order is precedence: settingsFor walks the table from the top, and later rows overwrite
// earlier ones. parse lowers the case of a section word before looking it up here, so the words
// must be lower case.
constexpr std::pair<const char *, Kind> kKinds[] = {{"all", Kind::All},       {"form", Kind::Form},
                                                    {"model", Kind::Model},   {"port", Kind::Port},
                                                    {"serial", Kind::Serial}, {"printer", Kind::Printer}};

// The form names a [form] section may give: the form classes without their prefix.
QStringList FormNames() {
  QStringList names;
  // The prefix is cut by its length, without a check, so each class name in the table must begin
  // with it.
  for (const ParameterFormInfo &f : ParameterForms())
    names << QString::fromLatin1(f.className).mid(QStringLiteral("T_frmParaSet_").size());
  return names;
}

bool Matches(const DesiredSection &s, const SettingsTarget &p) {
  switch (s.kind) {
    case Kind::All: return true;
    // Case is ignored here because parse accepts form names that way; model, port and serial must
    // match exactly.
    case Kind::Form: return s.name.compare(p.form, Qt::CaseInsensitive) == 0;
    case Kind::Model: return s.name == p.model;
    case Kind::Port: return s.name == p.port;
    case Kind::Serial: return p.serial && s.name == *p.serial;
    case Kind::Printer: {
      if (p.listIndex < 0) return false;
      bool isIndex = false;
      // A name that reads as a whole number is compared only with the index: "3" means list index
      // 3, never a model called "3".
      const int index = s.name.toInt(&isIndex);
      return isIndex ? index == p.listIndex : s.name == p.model;
    }
  }
  return false;
}

}  // namespace

std::variant<DesiredSettings, QString> DesiredSettings::parse(const QByteArray &text, const QString &fileName) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The conversion runs when the result becomes a QString, so hasError() has an answer only after
  // this line.
  QString all = utf8.decode(text);
  if (utf8.hasError()) return fileName + ": not UTF-8 text";
  // A byte order mark left in place would hide the [ or # that opens the first line.
  if (all.startsWith(QChar(0xFEFF))) all.remove(0, 1);
  DesiredSettings out;
  const QStringList lines = all.split('\n');
  for (int i = 0; i < lines.size(); ++i) {
    const int lineNo = i + 1;
    const QString where = QString("%1:%2: ").arg(fileName).arg(lineNo);
    const QString line = lines[i].trimmed();
    if (line.isEmpty() || line.startsWith('#') || line.startsWith(';')) continue;
    if (line.startsWith('[')) {
      if (!line.endsWith(']')) return where + line + " is no section: a section line ends with ]";
      const QString inner = line.mid(1, line.size() - 2).trimmed();
      const QString word = inner.section(' ', 0, 0).toLower();
      DesiredSection s;
      s.line = lineNo;
      // Everything after the first space is the name, so names may hold spaces; "form  ZQA" with
      // two spaces still gives "ZQA" after trimming.
      s.name = inner.section(' ', 1).trimmed();
      bool known = false;
      for (const auto &[w, kind] : kKinds)
        if (word == QLatin1String(w)) known = true, s.kind = kind;
      if (!known) return where + "[" + inner + "]: a section is [all], [form NAME], [model NAME], [port PORT], [serial NUMBER] or [printer NAME]";
      if (s.kind == Kind::All && !s.name.isEmpty()) return where + "[all] takes no name";
      if (s.kind != Kind::All && s.name.isEmpty()) return where + "[" + word + "] needs a name";
      if (s.kind == Kind::Form) {
        const QStringList forms = FormNames();
        const auto at = std::find_if(forms.begin(), forms.end(),
                                     [&](const QString &f) { return f.compare(s.name, Qt::CaseInsensitive) == 0; });
        if (at == forms.end()) return where + "there is no form " + s.name + "; the forms: " + forms.join(", ");
      }
      // A second [all] is caught as well, since both names are empty.
      for (const DesiredSection &earlier : out.sections_)
        if (earlier.kind == s.kind && earlier.name == s.name)
          return where + "[" + inner + "] stands at line " + QString::number(earlier.line) + " already";
      out.sections_.append(s);
      continue;
    }
    // Only the first = divides the line, so a value may contain = itself, and "Density=" sets an
    // empty value.
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) return where + "\"" + line + "\" is neither FIELD=VALUE nor a [section]";
    const QString field = line.left(eq).trimmed();
    if (field.isEmpty()) return where + "a setting without a field name";
    if (out.sections_.isEmpty()) return where + field + " stands before any section; begin with [all] or another section";
    DesiredSection &s = out.sections_.last();
    // Repeats are refused only within one section; between sections settingsFor decides.
    for (const DesiredSetting &earlier : s.settings)
      if (earlier.field.compare(field, Qt::CaseInsensitive) == 0)
        return where + field + " is set at " + earlier.origin + " already, in the same section";
    s.settings.append({field, line.mid(eq + 1).trimmed(), QString("%1:%2").arg(fileName).arg(lineNo)});
  }
  return out;
}

void DesiredSettings::addCommandLine(const QString &field, const QString &value) {
  commandLine_.append({field, value, QStringLiteral("command line")});
}

bool DesiredSettings::needsSerial() const {
  return std::any_of(sections_.begin(), sections_.end(), [](const DesiredSection &s) { return s.kind == Kind::Serial; });
}

QList<DesiredSetting> DesiredSettings::settingsFor(const SettingsTarget &printer) const {
  QList<DesiredSetting> out;
  auto lay = [&](const QList<DesiredSetting> &settings) {
    for (const DesiredSetting &s : settings) {
      auto same = [&](const DesiredSetting &o) { return o.field.compare(s.field, Qt::CaseInsensitive) == 0; };
      // A replacement keeps the place in the list but takes the new spelling, value and origin:
      // Density=8, Speed=4 overlaid with density=10 gives density=10, Speed=4.
      if (auto at = std::find_if(out.begin(), out.end(), same); at != out.end()) *at = s;
      else out.append(s);
    }
  };
  // Going by kind first makes file position matter only within a kind: if [printer 3] and a
  // [printer] section with the model's name both match, the later one wins.
  for (const auto &[word, kind] : kKinds)
    for (const DesiredSection &s : sections_)
      if (s.kind == kind && Matches(s, printer)) lay(s.settings);
  lay(commandLine_);
  return out;
}
