/*
 * Fills in the control and section descriptions from which the block-form tables are put together.
 * The specialised builders rest on the general ones: lengthBox and octet start from box, and
 * switchGroup from radio. Each description keeps the address of the FieldDesc it is given, not a
 * copy, so that object must outlive the table.
 */
#include "settings/form_builders.h"

namespace blockform {

QStringList numbers(int from, int to) {
  QStringList items;
  // Both ends are included: 1 to 3 gives "1", "2", "3"; a start above the end gives an empty list.
  for (int i = from; i <= to; ++i) items << QString::number(i);
  return items;
}

ControlSpec list(const QString &name, const FieldDesc &field, const QString &label, QStringList items) {
  ControlSpec c;
  c.name = name;
  c.rule = Rule::List;
  c.field = &field;
  c.label = label;
  c.items = std::move(items);
  return c;
}

ControlSpec box(const QString &name, Rule rule, const FieldDesc &field, const QString &label, int upper,
                int maxLength) {
  ControlSpec c;
  c.name = name;
  c.rule = rule;
  c.field = &field;
  c.label = label;
  c.maxLength = maxLength;
  c.upper = upper;
  c.keyFilter = true;
  return c;
}

ControlSpec lengthBox(const QString &name, const FieldDesc &field) {
  // The limit of 500 fits the default maximum of three characters; a limit of 1000 or more would
  // need a larger maxLength.
  ControlSpec c = box("txt" + name, Rule::Length, field, "lbl" + name, 500);
  c.hint = "(0-500)mm";
  c.unit = "mm";
  return c;
}

SectionSpec radio(const QString &name, const FieldDesc &field, const QStringList &designed, const QStringList &keys,
                  int column, const QString &key) {
  ControlSpec c;
  c.name = name;
  c.rule = Rule::Switch;
  c.field = &field;
  c.items = designed;
  c.itemKeys = keys;
  return {SectionSpec::Radio, name, key, column, {c}};
}

SectionSpec switchGroup(const QString &name, const FieldDesc &field, int column, const QString &key) {
  // Texts and key suffixes pair up by position, so both lists must keep the same order.
  return radio(name, field, {"禁用", "启用"}, {"_Disable", "_Enable"}, column, key);
}

ControlSpec octet(const QString &field, const FieldDesc &desc, int i) {
  // Names count from 1 while c.octet counts from 0. Only box 0 carries the label and starts a row;
  // the others join it.
  ControlSpec c = box("txt" + field + QString::number(i + 1), Rule::Octet, desc, i == 0 ? "lbl" + field : QString(), 255);
  c.octet = i;
  c.sameRow = i > 0;
  return c;
}

}  // namespace blockform
