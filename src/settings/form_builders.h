#pragma once
// Builders for the rows of the block-form tables, shared by every family of block forms, and
// the tables of each family.
#include "settings/form_tables.h"

namespace blockform {

// "from" .. "to" as texts.
QStringList numbers(int from, int to);
// A drop-down list for a field, with its label.
ControlSpec list(const QString &name, const FieldDesc &field, const QString &label, QStringList items = {});
// A number box with the key filter; `upper` < 0 means no range check.
ControlSpec box(const QString &name, Rule rule, const FieldDesc &field, const QString &label, int upper,
                int maxLength = 3);
// A length box in millimetres, 0-500, named "txt" + name with its label "lbl" + name.
ControlSpec lengthBox(const QString &name, const FieldDesc &field);
// A group of two radio choices for an on/off field.
SectionSpec radio(const QString &name, const FieldDesc &field, const QStringList &designed, const QStringList &keys,
                  int column = 0, const QString &key = {});
// The same with the choices Disable / Enable.
SectionSpec switchGroup(const QString &name, const FieldDesc &field, int column = 0, const QString &key = {});
// Box i (0-3) of a network address row.
ControlSpec octet(const QString &field, const FieldDesc &desc, int i);

// The tables of the forms of each layout family; nullptr for a form of another family.
const FormSpec *M73LayoutSpec(ParameterForm form);
const FormSpec *BvmKeshJ58LayoutSpec(ParameterForm form);

}  // namespace blockform
