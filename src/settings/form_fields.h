#pragma once
// A block form's fields as labelctl reads and writes them: one per block field the form shows,
// with a clean name, the form's own entries (the model's speeds, density 0-4 on some forms ...),
// range, unit and locks, decoded and encoded through the form table's codec, so that a value
// means on the command line what it means in the window.
#include "settings/form_tables.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class ModelLists;

struct FormField {
  QString name;                                    // "Density", "SensorLocation", "IP"
  const FieldDesc *field = nullptr;
  QList<const blockform::ControlSpec *> controls;  // the four boxes of an address, else one control
  QStringList entries;                             // lists and radio groups: what the form offers
  QStringList names;                               // what the command line and JSON call them
  bool locked = false;                             // this model may not change it

  bool isChoice() const;                           // a list or radio group (else boxes)
  QString unit() const;                            // "mm", "min", "V" or empty
  // What the field accepts, in words: "0-500 mm", "one of 2, 3, 4, 5".
  QString accepted() const;
};

// The fields of a form for a model, in the form's decode order.
QList<FormField> FormFields(const blockform::FormSpec &formTable, const QString &model, const ModelLists &lists);
// The field of that name, without regard to case; null when the form has none.
const FormField *FindFormField(const QList<FormField> &fields, const QString &name);

struct ShownValue {
  QString text;         // what the form shows, by the field's names; the stored number when unlisted
  bool listed = true;   // false when no entry of the form stands for the stored value
};
ShownValue ShowField(const FormField &f, const ParamBytes &block);

// Checks `value` as the form checks what the user chose or typed, and stores it. Refused
// (nothing stored) with the reason in words. Out-of-range numbers are refused, not clamped.
std::optional<QString> SetField(const FormField &f, ParamBytes &block, const QString &value);
