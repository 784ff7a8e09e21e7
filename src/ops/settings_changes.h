#pragma once
// What a settings write changes, decided before anything is sent, and whether the printer kept
// it: the differences between two blocks by field, the block a restore writes, the variables a
// set or restore writes (a value not read is never written, an address only while DHCP is off),
// and the read-back after a variable write. Refusals are language keys with their figures.
#include "base/outcome.h"
#include "ops/param_forms.h"
#include "printer/param_block.h"
#include "settings/form_fields.h"
#include "settings/settings_backup.h"
#include "settings/variable_rules.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <utility>
#include <variant>

namespace ops {

// ---- Block forms ----

// One field whose bytes differ between two blocks (its linked byte counted with it), or one
// other byte of 1-253 that differs ("byte 17"): the mark never changes and the checksum is
// computed on writing.
struct BlockChange {
  QString field;
  QList<int> bytes;
  QString before, after;  // as the form shows them; the byte's number for an unnamed byte
};
QList<BlockChange> BlockChanges(const QList<FormField> &fields, const ParamBlock &from, const ParamBlock &to);

// The block a restore writes: what the printer holds, bytes 1-253 from the backup.
ParamBlock RestoredBlock(const ParamBlock &now, const ParamBlock &fromBackup);

// `block` with each FIELD=VALUE stored as the form checks it; the first refusal, by its
// position among `assignments` and in the form's words, when one is refused.
struct BlockRefusal {
  qsizetype index = 0;
  QString words;
};
std::variant<ParamBlock, BlockRefusal> BlockWithValues(const QList<FormField> &fields, const ParamBlock &block,
                                                       const QList<std::pair<QString, QString>> &assignments);

// ---- Variable forms ----

// What the printer holds after a write: lower-cased unless sent as typed.
QString KeptValue(const VariableWrite &w);
// An address read back without the form's final dot is the same address.
bool SameVariableValue(const QString &a, const QString &b);
// The writes in the form's write order.
QList<VariableWrite> InWriteOrder(VariableFamily family, const QList<VariableWrite> &writes);

// The writes of FIELD=VALUE on a variable form, each checked as the form checks it. What the
// command itself changes decides the lists of what follows: a new command language brings its
// densities, a DHCP setting decides whether addresses are written (`after`: the form so
// changed). A refusal is a failure of cause Invalid.
std::variant<QList<VariableWrite>, Failure> PlanVariableSet(const QString &formName, const QList<VariableField> &fields,
                                                            const VariableFormContext &context,
                                                            const QMap<QString, std::optional<QString>> &replies,
                                                            const QList<std::pair<QString, QString>> &assignments,
                                                            VariableFormContext *after);

// A backup of the variable form `formName` fits it; else a failure of cause Invalid.
std::optional<Failure> CheckVariableBackupForm(const SettingsBackup &backup, const QString &formName);

// What a restore writes: the backup's values as the printer once answered them, sent as they
// were read, in the form's write order, only where they differ from what the printer holds.
// A value the backup lacks is left as the printer holds it; one that is empty, cannot go into a
// line, belongs to a locked setting or is an address while DHCP is on is skipped, and says why.
struct VariableRestorePlan {
  struct Change {
    QString field;     // the setting's name (the variable's when the form has no such setting)
    QString label;     // "HeatAdj (heat_adj)"
    QString variable;
    std::optional<QString> before;  // nothing when the printer's value was not read
    QString after;
  };
  QList<VariableWrite> writes;
  QList<Change> changes;
  QList<Failure> skipped;  // each of cause Refused, naming the setting
};
VariableRestorePlan PlanVariableRestore(VariableFamily family, const QList<VariableField> &fields,
                                        const QMap<QString, std::optional<QString>> &replies,
                                        const SettingsBackup &backup);

// For a settings file: the planned writes whose value differs from what the printer holds.
// A setting the printer was not asked (no Bluetooth) refuses the whole; one whose value was not
// read cleanly is not compared with a guess: it is named in `notRead` and nothing is written.
struct VariableApplyPlan {
  QList<VariableWrite> writes;
  QStringList notRead;          // setting names
  std::optional<Failure> refused;
};
VariableApplyPlan PlanVariableApply(const QList<VariableField> &afterFields, const QList<VariableWrite> &planned,
                                    const QMap<QString, std::optional<QString>> &replies);

// Each write against its read-back: the value read (nothing when none came) and whether it is
// what the printer should hold.
struct VariableReadBack {
  QString variable;
  std::optional<QString> now;
  QString wanted;
  bool kept = false;
};
QList<VariableReadBack> CheckVariableReadBack(const QList<VariableWrite> &writes, const QList<VariableReply> &back);
// What a read-back that was not kept says, naming the setting as `name` (cause Mismatch).
Failure NotKeptFailure(const VariableReadBack &r, const QString &name);

}  // namespace ops
