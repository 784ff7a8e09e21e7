/*
 * Works out what a settings change, restore or read-back amounts to, without talking to a printer.
 * One half handles parameter blocks, comparing, merging and editing them byte by byte; the other
 * handles named variables, whose current replies are passed in. For variables, PlanVariableSet
 * encodes the user's values, PlanVariableApply drops those the printer already holds, and
 * CheckVariableReadBack compares later replies with what was written. KeptValue and
 * SameVariableValue define equality for those last two steps, while a restore compares texts
 * exactly.
 */
#include "ops/settings_changes.h"

#include "base/control_chars.h"

#include <QSet>
#include <algorithm>

namespace ops {

// Fields come first, in form order, then differing bytes that no field covers. A field at offset
// 10 with size 2 and linked offset 20 gives one entry with offsets 10, 11 and 20, even if only
// byte 20 differs.
QList<BlockChange> BlockChanges(const QList<FormField> &fields, const ParamBlock &from, const ParamBlock &to) {
  QList<BlockChange> changes;
  QSet<int> named;
  for (const FormField &f : fields) {
    QList<int> offsets;
    bool differs = false;
    for (int i = f.field->offset; i < f.field->offset + f.field->size; ++i) {
      offsets.append(i);
      // Recorded whether or not the byte differs, so the loop over unnamed bytes never lists a
      // field's byte a second time.
      named.insert(i);
      differs = differs || from[i] != to[i];
    }
    if (const int linked = f.field->linkedOffset; linked >= 0) {  // shown with the field, so listed with it
      named.insert(linked);
      offsets.append(linked);
      differs = differs || from[linked] != to[linked];
    }
    if (differs) changes.append({f.name, offsets, ShowField(f, from).text, ShowField(f, to).text});
  }
  // Byte 0 and everything from the checksum on stay out, which is the same range RestoredBlock
  // copies.
  for (int i = 1; i < kParamChecksumAt; ++i) {
    if (named.contains(i) || from[i] == to[i]) continue;
    changes.append({QString("byte %1").arg(i), {i}, QString::number(from[i]), QString::number(to[i])});
  }
  return changes;
}

// Byte 0 and the bytes from kParamChecksumAt on stay those of the present block. The checksum is
// not recalculated here, so it still belongs to `now`.
ParamBlock RestoredBlock(const ParamBlock &now, const ParamBlock &fromBackup) {
  ParamBlock wanted = now;
  std::copy(fromBackup.begin() + 1, fromBackup.begin() + kParamChecksumAt, wanted.begin() + 1);
  return wanted;
}

// Assignments are applied in order to a copy, so a later one for the same field builds on the
// earlier. The first refusal ends the work, and its index tells the caller which assignment
// failed; the partly changed copy is dropped.
std::variant<ParamBlock, BlockRefusal> BlockWithValues(const QList<FormField> &fields, const ParamBlock &block,
                                                       const QList<std::pair<QString, QString>> &assignments) {
  ParamBlock wanted = block;
  for (qsizetype i = 0; i < assignments.size(); ++i) {
    const FormField *f = FindFormField(fields, assignments[i].first);
    if (!f) return BlockRefusal{i, {}};  // the caller names the fields the form has
    if (const auto refused = SetField(*f, wanted, assignments[i].second)) return BlockRefusal{i, *refused};
  }
  return wanted;
}

// The text to expect back from the printer after a write. Only A to Z are lowered, so "MyNet"
// becomes "mynet" unless the write is raw; other letters stay as they are.
QString KeptValue(const VariableWrite &w) {
  QString v = w.value;
  if (!w.raw)
    for (QChar &ch : v)
      if (ch >= 'A' && ch <= 'Z') ch = ch.toLower();
  return v;
}

// One trailing full stop is ignored on either side: "8." equals "8", but "8.." does not. Case
// still counts, which is why callers pass the expected side through KeptValue first.
bool SameVariableValue(const QString &a, const QString &b) {
  auto bare = [](QString s) { return s.endsWith('.') ? s.chopped(1) : s; };
  return a == b || bare(a) == bare(b);
}

// The family's rules set the order, and writes to the same variable keep their relative order. A
// write whose variable has no rule in the family is left out.
QList<VariableWrite> InWriteOrder(VariableFamily family, const QList<VariableWrite> &writes) {
  QList<VariableWrite> ordered;
  for (const VariableRule &r : WriteRules(family))
    for (const VariableWrite &w : writes)
      if (w.variable == QLatin1String(r.variable)) ordered << w;
  return ordered;
}

namespace {

Failure Refusal(Failure::Cause cause, const char *key, const QStringList &figures) {
  return Failure::of(cause, QString::fromLatin1(key)).withFigures(figures);
}

// The pointer refers into `fields`, so it is good only while that list lives unchanged. Null means
// the form has no field for the variable.
const VariableField *FieldOfVariable(const QList<VariableField> &fields, const QString &variable) {
  for (const VariableField &f : fields)
    if (QLatin1String(f.rule.variable) == variable) return &f;
  return nullptr;
}

}  // namespace

// Two passes make the result independent of where the protocol and DHCP assignments stand in the
// list: the first settles both, the second encodes against them. `after` is filled in even when a
// refusal is returned.
std::variant<QList<VariableWrite>, Failure> PlanVariableSet(const QString &formName, const QList<VariableField> &fields,
                                                            const VariableFormContext &context,
                                                            const QMap<QString, std::optional<QString>> &replies,
                                                            const QList<std::pair<QString, QString>> &assignments,
                                                            VariableFormContext *after) {
  *after = context;
  // Starts from the printer's reply, or empty text if there was none; an assignment in this set
  // replaces it, the last one winning.
  QString dhcp = replies.value(kDhcpVariable).value_or(QString());
  for (const auto &[name, value] : assignments) {
    const VariableField *f = FindVariableField(fields, name);
    if (!f) {
      QStringList names;
      for (const VariableField &known : fields) names << known.name;
      return Refusal(Failure::Cause::Invalid, kVarNoSettingKey, {formName, name, names.join(", ")});
    }
    if (f->rule.kind == VariableRule::Kind::Protocol)
      after->densityTop = DensityTopForProtocol(int(f->names.indexOf(value.toUpper())));
    if (QLatin1String(f->rule.variable) == QLatin1String(kDhcpVariable)) dhcp = value;
  }
  // Rebuilt because a protocol change alters densityTop, and values have to be judged by the
  // context the printer will have afterwards.
  const QList<VariableField> afterFields = VariableFields(*after);
  QList<VariableWrite> writes;
  for (const auto &[name, value] : assignments) {
    const VariableField *f = FindVariableField(afterFields, name);
    const auto encoded = EncodeVariable(*f, *after, value);
    if (const auto *refused = std::get_if<Failure>(&encoded)) return *refused;
    if (f->rule.kind == VariableRule::Kind::Address && !AddressesWrittenWithDhcp(dhcp))
      return Refusal(Failure::Cause::Invalid, kVarAddressNeedsDhcpOffKey, {f->name});
    writes << std::get<VariableWrite>(encoded);
  }
  return writes;
}

std::optional<Failure> CheckVariableBackupForm(const SettingsBackup &backup, const QString &formName) {
  // A backup with no layout entry yields empty text here, so it is refused for a named form as
  // well.
  if (backup.values.value("layout") == formName) return std::nullopt;
  return Refusal(Failure::Cause::Invalid, kVarOtherFormKey, {backup.path, backup.values.value("layout"), formName});
}

// Each rule ends as a write with its change, as a skip with a reason, or as nothing when the
// backup lacks the value or the printer already has it. Going through WriteRules puts the writes
// in the order the family needs.
VariableRestorePlan PlanVariableRestore(VariableFamily family, const QList<VariableField> &fields,
                                        const QMap<QString, std::optional<QString>> &replies,
                                        const SettingsBackup &backup) {
  VariableRestorePlan plan;
  // Addresses follow the DHCP setting the restore leaves: the backup's, else the printer's.
  const QString dhcp = backup.values.value(QStringLiteral("var.") + kDhcpVariable, replies.value(kDhcpVariable).value_or(QString()));
  for (const VariableRule &rule : WriteRules(family)) {
    const QString variable = QString::fromLatin1(rule.variable);
    const QString key = "var." + variable;
    const VariableField *f = FieldOfVariable(fields, variable);
    const QString label = f ? f->name + " (" + variable + ")" : variable;
    auto skip = [&](const char *why) { plan.skipped << Refusal(Failure::Cause::Refused, why, {label}); };
    if (!backup.values.contains(key)) {
      // Not read when the backup was saved (restored with --force): the printer keeps its own.
      if (backup.notRead().contains(key)) skip(kVarSkipNotReadKey);
      continue;
    }
    const QString value = backup.values.value(key);
    if (value.isEmpty()) {
      skip(kVarSkipEmptyKey);
      continue;
    }
    if (const auto refusal = RefuseText(value)) {
      Failure why = TextRefusalFailure(*refusal, value, 0, label);
      // The cause becomes Refused like the other skips, since the value is passed over and the
      // rest of the restore goes on.
      why.cause = Failure::Cause::Refused;
      plan.skipped << why;
      continue;
    }
    if (f && f->locked) {
      skip(kVarSkipLockedKey);
      continue;
    }
    if (rule.kind == VariableRule::Kind::Address && !AddressesWrittenWithDhcp(dhcp)) {
      skip(kVarSkipDhcpKey);
      continue;
    }
    // A variable that was not read has no value and so never equals the backup's text: it is
    // written, and the change shows no present value.
    const std::optional<QString> now = replies.value(variable);
    if (now == value) continue;
    // Raw, so KeptValue later expects the backup's text with its case unchanged.
    plan.writes << VariableWrite{variable, value, true};
    plan.changes << VariableRestorePlan::Change{f ? f->name : variable, label, variable, now, value};
  }
  return plan;
}

VariableApplyPlan PlanVariableApply(const QList<VariableField> &afterFields, const QList<VariableWrite> &planned,
                                    const QMap<QString, std::optional<QString>> &replies) {
  VariableApplyPlan plan;
  for (const VariableWrite &w : planned) {
    const VariableField *f = FieldOfVariable(afterFields, w.variable);
    const QString name = f ? f->name : w.variable;
    // A variable absent from the replies refuses the whole plan, while one present without a value
    // is only noted in notRead. Writes gathered before a refusal remain in the plan, so `refused`
    // has to be looked at first.
    if (!replies.contains(w.variable)) {
      plan.refused = Refusal(Failure::Cause::Refused, kVarNoBluetoothKey, {name});
      return plan;
    }
    const std::optional<QString> now = replies.value(w.variable);
    if (!now) {
      plan.notRead << name;
      continue;
    }
    // With a planned "ON" that is not raw and a reply of "on", nothing is written.
    if (!SameVariableValue(*now, KeptValue(w))) plan.writes << w;
  }
  return plan;
}

QList<VariableReadBack> CheckVariableReadBack(const QList<VariableWrite> &writes, const QList<VariableReply> &back) {
  QList<VariableReadBack> out;
  for (const VariableWrite &w : writes) {
    VariableReadBack r{w.variable, std::nullopt, KeptValue(w), false};
    // The search does not stop at a match, so the last reply for a variable counts. With no reply,
    // `now` stays empty and `kept` becomes false.
    for (const VariableReply &reply : back)
      if (reply.variable == w.variable) r.now = reply.value();
    r.kept = r.now && SameVariableValue(*r.now, r.wanted);
    out << r;
  }
  return out;
}

// Meant for entries whose `kept` is false; it separates a variable that gave no value from one
// that came back different.
Failure NotKeptFailure(const VariableReadBack &r, const QString &name) {
  if (!r.now) return Refusal(Failure::Cause::Mismatch, kVarNotReadBackKey, {name});
  return Refusal(Failure::Cause::Mismatch, kVarNotKeptKey, {name, VisibleText(*r.now), VisibleText(r.wanted)});
}

}  // namespace ops
