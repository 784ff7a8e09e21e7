// labelctl's parameter commands: the block, or the named variables, as the model's form reads
// and writes them, through the same field tables and operations as the windows.
#include "ctl/cli.h"
#include "ctl/param_apply.h"

#include "base/control_chars.h"
#include "base/file_save.h"
#include "base/input_file.h"
#include "ops/param_forms.h"
#include "ops/printer_queries.h"
#include "ops/settings_changes.h"
#include "settings/form_fields.h"
#include "settings/settings_backup.h"
#include "printer/variable_lines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QTextStream>
#include <algorithm>
#include <variant>

namespace ctl {

namespace {

// FILE of backup and restore with several printers: a folder, or a name holding {name} or {index}.
const QString kNamePlaceholder = QStringLiteral("{name}");
const QString kIndexPlaceholder = QStringLiteral("{index}");

// One placeholder is enough for a pattern, so a pattern alone does not guarantee distinct files.
// With several printers CheckBackupFiles still compares the paths that come out.
bool IsPattern(const QString &path) { return path.contains(kNamePlaceholder) || path.contains(kIndexPlaceholder); }
// A trailing "/" makes FILE a folder even when nothing of that name exists yet; without it, only a
// directory already on the disk counts. A new folder named without the slash is therefore taken
// for a file name.
bool IsFolder(const QString &path) { return path.endsWith('/') || QFileInfo(path).isDir(); }

// A printer name as part of a file name: what a name could do to the path (a "/", a leading
// ".", a control character) is replaced by "_".
QString FileNamePart(const QString &name) {
  QString out;
  // Letters and digits of any script stay, as do "-", "_", "+" and "."; the rest becomes "_".
  // "Front desk" and "Front/desk" both end as "Front_desk", so different printers can get the same
  // part, which CheckBackupFiles has to catch. Braces are replaced as well.
  for (QChar ch : name) out += ch.isLetterOrNumber() || QStringLiteral("-_+.").contains(ch) ? ch : QChar('_');
  // An empty name gives "_" and ".x" gives "_.x", so the part is never empty and never starts with
  // a dot.
  if (out.isEmpty() || out.startsWith('.')) out.prepend('_');
  return out;
}

// The file of one printer: FILE itself, its pattern filled in, or NAME-INDEX.bak in the folder.
QString BackupPathFor(const QString &given, const Target &t) {
  // A negative listIndex marks a printer that is not in the printer list. Its index is an empty
  // text here, not "-1", so a folder backup simply loses the suffix.
  const QString index = t.listIndex >= 0 ? QString::number(t.listIndex) : QString();
  if (IsFolder(given)) {
    // In the folder "out/", a printer "Front desk" at list index 3 gets out/Front_desk-3.bak, and
    // one outside the list gets out/Front_desk.bak. The index keeps two list entries of the same
    // name apart.
    const QString base = FileNamePart(t.entry.name) + (index.isEmpty() ? QString() : "-" + index);
    return QDir(given).filePath(base + ".bak");
  }
  QString path = given;
  // The name goes in first. It cannot bring in an {index} of its own for the next replacement,
  // because FileNamePart has turned its braces into "_". A path without placeholders passes
  // through both steps unchanged.
  path.replace(kNamePlaceholder, FileNamePart(t.entry.name));
  path.replace(kIndexPlaceholder, index);
  return path;
}

// The backup file of the command's printer.
QString BackupPathOf(const CommandContext &c) {
  // Argument 0 is the subcommand and argument 1 is FILE. The target is rebuilt from the command's
  // own printer, so backup, restore and the check in CheckBackupFiles all get their path from
  // BackupPathFor; a restore given the same FILE finds what the backup saved for that printer.
  return BackupPathFor(c.options.args.value(1), Target{{c.printer.PrinterName, {}, c.printer.PortString}, c.listIndex});
}

// The form's name without the window prefix: "M73", "TZR9_Vuvedaz", "ZQA".
QString FormName(ParameterForm form) { return ParameterFormClassName(form).mid(QStringLiteral("T_frmParaSet_").size()); }

// Two lowercase hexadecimal digits for each byte, in block order with no separators. `get --raw`
// prints this same text and a backup stores it after "block=".
QString BlockHex(const ParamBlock &b) {
  return QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<qsizetype>(b.size())).toHex();
}

CtlResult LocalFailure(const QString &message) { return CtlResult::fail(Failure::of(Failure::Cause::Local, "local"), message); }


using Backup = SettingsBackup;

// A refusal of the core in the language's words; a command line that cannot be carried out.
CtlResult Refused(const CommandContext &c, const Failure &f) {
  // Invalid means that the request itself cannot be carried out, so it ends as a usage error.
  // Other causes keep their own failure and with it their own exit status.
  if (f.cause == Failure::Cause::Invalid) return CtlResult::usage(c.app.FailureWords(f));
  return CtlResult::fail(f, c.app.FailureWords(f));
}

// Returns nothing on success. *backup is assigned only after the whole text has parsed, so a
// caller that gets a failure still has its backup as it was. A file that cannot be read is a local
// failure, while a readable file of the wrong kind is a usage error.
std::optional<CtlResult> ReadBackup(const QString &path, Backup *backup) {
  const auto read = ReadInputFile(path, kLargestBackup);
  if (const auto *refused = std::get_if<InputFileProblem>(&read))
    return CtlResult::fail(Failure::of(Failure::Cause::Local, refused->key).withDetail(refused->detail));
  auto parsed = ParseBackup(std::get<QByteArray>(read), path);
  if (!parsed) return CtlResult::usage(path + " is no labelctl parameter backup; nothing written");
  *backup = *parsed;
  return std::nullopt;
}

// A backup of another model, or one changed since labelctl wrote it, is restored only when asked
// to with --force; this is known before the printer is asked anything.
std::optional<CtlResult> CheckBackupOrigin(const CommandContext &c, const Backup &b) {
  // --force lifts every doubt in the switch below at once. It does not lift the later checks of
  // layout or form in BlockParams and VariableParams, so a forced backup must still suit the form
  // the printer is given.
  if (c.options.force) return std::nullopt;
  switch (DoubtAbout(b, c.printer.PrinterName)) {
    case BackupDoubt::None: return std::nullopt;
    case BackupDoubt::Partial:
      return CtlResult::usage(QString("%1 is a partial backup (not read when it was saved: %2); nothing written, add --force "
                                    "to restore what it holds")
                                .arg(b.path, b.notRead().join(", ")));
    case BackupDoubt::NoChecksum:
      return CtlResult::usage(b.path + " carries no checksum (an older or hand-made backup); nothing written, add --force to restore it");
    case BackupDoubt::Edited:
      return CtlResult::usage(b.path + " was changed after it was saved (its checksum does not match); nothing written, add --force to restore it");
    case BackupDoubt::OtherModel:
      return CtlResult::usage(QString("%1 is a backup of %2, not of %3; nothing written, add --force to restore it")
                                  .arg(b.path, b.values.value("model"), c.printer.PrinterName));
  }
  return std::nullopt;
}

// FIELD=VALUE arguments, in order; the syntax was checked before the printer was asked.
QList<std::pair<QString, QString>> Assignments(const QStringList &args) {
  QList<std::pair<QString, QString>> out;
  // Split at the first "=", so a value may contain more of them: "Name = a=b" gives the field
  // "Name" and the value " a=b". Only the name is trimmed, because spaces in a value can be meant.
  // An argument without "=" would come back whole as its own value; CheckParams keeps those out.
  for (const QString &a : args) out.append({a.section('=', 0, 0).trimmed(), a.mid(a.indexOf('=') + 1)});
  return out;
}

// ---- Block printers ----

// The changes between two blocks as JSON, each {"field","bytes","before","after","kept"} (kept is
// null until the block has been read back), and as lines "field: before -> after".
QJsonArray BlockChanges(const QList<FormField> &fields, const ParamBlock &from, const ParamBlock &to, QStringList *lines) {
  QJsonArray changes;
  // Only fields that differ come back, each with the offsets of its bytes. The JSON keeps the
  // values as they are, whereas the lines pass through VisibleText for the terminal. Lines are
  // appended to the caller's list, so it must be empty when the caller uses it to tell whether
  // anything changed.
  for (const ops::BlockChange &d : ops::BlockChanges(fields, from, to)) {
    QJsonArray offsets;
    for (int i : d.bytes) offsets.append(i);
    changes.append(QJsonObject{{"field", d.field}, {"bytes", offsets}, {"before", d.before}, {"after", d.after}, {"kept", QJsonValue()}});
    *lines << QString("%1: %2 -> %3").arg(d.field, VisibleText(d.before), VisibleText(d.after));
  }
  return changes;
}

// Writes the block, reads it back and compares every byte the printer keeps (0-253).
CtlResult WriteAndCheck(CommandContext &c, const QList<FormField> &fields, const ParamBlock &wanted, QJsonObject json) {
  // When the write or the read-back fails, the result carries the json as it came in. Its changes
  // then still have a null "kept", which tells a script that the outcome is unknown and not that
  // the printer refused the values.
  const Status written = c.run<Status>([wanted](PrinterLink &l) { return WriteParamBlock(l, wanted); });
  if (!written.ok()) return CtlResult::fail(written.failure(), {}, json);
  const Result<ParamBlock> check = c.run<Result<ParamBlock>>(ReadParamBlock);
  if (!check.ok()) return CtlResult::fail(check.failure(), {}, json);
  QStringList differences;
  // The wanted block stands first here, so in these entries "before" is what was written and
  // "after" is what the printer answered. The loop below swaps them into the keys of the report
  // for that reason.
  const QJsonArray notKept = BlockChanges(fields, wanted, check.value(), &differences);
  // Each change is kept unless read back otherwise; a field the printer changed by itself is a
  // change not kept, from and to what was there.
  QJsonArray changes = json.value("changes").toArray();
  // All changes are first marked as kept, and the differences found above then overrule that. Each
  // object is taken out, altered and stored back, because toObject() gives a copy.
  for (qsizetype i = 0; i < changes.size(); ++i) {
    QJsonObject change = changes[i].toObject();
    change.insert("kept", true);
    changes[i] = change;
  }
  for (const QJsonValue &d : notKept) {
    const QJsonObject differs = d.toObject();
    qsizetype at = 0;
    while (at < changes.size() && changes[at].toObject().value("field") != differs.value("field")) ++at;
    // A field changed from 3 to 5 and read back as 4 keeps "before" 3 and "after" 5, and gets
    // "kept" false and "read_back" 4. An untouched field that held 1 and now answers 2 has no
    // entry yet; it is added with "before" and "after" 1 and "read_back" 2.
    QJsonObject change = at < changes.size() ? changes[at].toObject() : differs;
    change.insert("after", differs.value("before"));  // what was written
    if (at == changes.size()) change.insert("before", differs.value("before"));
    change.insert("kept", false);
    change.insert("read_back", differs.value("after"));
    if (at < changes.size()) changes[at] = change;
    else changes.append(change);
  }
  json.insert("changes", changes);
  // The write itself went through, so the printer may now hold some of the new values. The result
  // is a mismatch and carries the full list of changes, from which a script can see which fields
  // took.
  if (!notKept.isEmpty()) {
    return CtlResult::fail(Failure::of(Failure::Cause::Mismatch, "mismatch"),
                           "the printer did not keep: " + differences.join("; ") + " (wanted -> read back)", json);
  }
  return CtlResult::done(c.text("_ParaSet_OK"), json);
}

// Common path of the four subcommands on a block printer: check what can be checked from the
// command line, read the block once, then branch. `rest` matters for set and `backup` for restore.
// What is left after get, backup and set is taken as restore, so a new subcommand needs its branch
// before that end.
CtlResult BlockParams(CommandContext &c, ParameterForm form, const QString &sub, const QStringList &rest,
                      const Backup &backup) {
  const ParameterFormInfo &info = FormInfo(form);
  const BlockLayout layout = *info.layout;
  const QList<FormField> fields = FormFields(*blockform::BlockFormSpec(form), c.printer.PrinterName, c.app.modelLists);
  const QJsonObject formJson{{"form", FormName(form)}, {"layout", LayoutName(layout)}};

  // The restore file and the named fields are checked before the printer is read or written.
  if (sub == "restore" && backup.values.value("layout").compare(LayoutName(layout), Qt::CaseInsensitive) != 0)
    return CtlResult::usage(QString("%1 holds a block of layout %2, this printer's form %3 uses %4; nothing written")
                                .arg(backup.path, backup.values.value("layout"), FormName(form), LayoutName(layout)));
  // Empty for the other subcommands, and also for a restore file without a whole block. The next
  // line separates the two cases, after which the restore branch may dereference it without
  // another test.
  const std::optional<ParamBlock> fromBackup = sub == "restore" ? BackupBlock(backup) : std::nullopt;
  if (sub == "restore" && !fromBackup) return CtlResult::usage(backup.path + " holds no whole parameter block; nothing written");
  const auto assignments = Assignments(rest);
  if (sub == "set") {
    // An unknown name is refused before the first exchange, so a typing error never reaches the
    // printer, and the answer lists the names this form does have. The values wait until the block
    // is read, because BlockWithValues works on that block.
    for (const auto &[name, value] : assignments) {
      if (!FindFormField(fields, name)) {
        QStringList names;
        for (const FormField &f : fields) names << f.name;
        return CtlResult::usage(QString("the %1 form has no field %2; its fields: %3").arg(FormName(form), name, names.join(", ")));
      }
    }
  }

  const bool probe = info.probesCommandSet;
  const Result<FormBlock> read = c.run<Result<FormBlock>>([probe](PrinterLink &l) { return ops::ReadFormBlock(l, probe); });
  if (!read.ok()) return CtlResult::fail(read.failure());
  // The read also finds which command set the printer speaks. It is stored in the command's
  // printer before the exchanges that follow.
  c.printer.ProtocolKind = read->commandSet;
  const ParamBlock &block = read->block;

  if (sub == "get") {
    if (c.options.raw) return CtlResult::done(BlockHex(block), {{"block", BlockHex(block)}});
    QJsonObject values;
    QJsonArray unlisted, locked;
    QStringList lines, notes;
    for (const FormField &f : fields) {
      const ShownValue shown = ShowField(f, block);
      values.insert(f.name, shown.text);
      lines << f.name + "=" + VisibleText(shown.text);
      // A stored value that the form has no entry for is still shown as it is. Its name also goes
      // into "unlisted" and a "#" note, and the notes come after all the field lines, so
      // NAME=VALUE lines stay together for a script.
      if (!shown.listed) {
        unlisted.append(f.name);
        notes << QString("# %1: no entry of the form stands for the stored value %2").arg(f.name, VisibleText(shown.text));
      }
      if (f.locked) locked.append(f.name);
    }
    QJsonObject json = formJson;
    json.insert("fields", values);
    json.insert("unlisted", unlisted);
    json.insert("locked", locked);
    return CtlResult::done((lines + notes).join('\n'), json);
  }

  if (sub == "backup") {
    const QString path = BackupPathOf(c);
    // The block is already in hand, so a missing firmware version does not stop the backup. The
    // file is written with "firmware" named as not read, and the command ends as incomplete
    // instead of done, so a script notices the partial file.
    const Result<QString> firmware = c.run<Result<QString>>(ops::ReadFirmwareVersion);
    const BackupContent content{c.printer.PrinterName, FormName(form), LayoutName(layout),
                                firmware.ok() ? std::optional<QString>(firmware.value()) : std::nullopt,
                                {"block=" + BlockHex(block)},
                                firmware.ok() ? QStringList() : QStringList{"firmware"}};
    if (const auto failed = SaveOutput(c, path, BackupText(content))) return LocalFailure(*failed);
    if (!firmware.ok())
      return CtlResult::incomplete(Failure::Cause::NoAnswer,
                                   "saved " + path + " as a partial backup, without the firmware version (the printer did not give it)",
                                   {{"file", path}, {"partial", true}, {"missing", QJsonArray{"firmware"}}});
    return CtlResult::done("saved " + path, {{"file", path}});
  }

  if (sub == "set") {
    // Every value is checked as the form checks it before anything is written.
    const auto set = ops::BlockWithValues(fields, block, assignments);
    // The new block is built from the one just read, so fields that were not named keep the
    // printer's bytes. One refused value refuses the whole command, and no part of the assignments
    // is written.
    if (const auto *refused = std::get_if<ops::BlockRefusal>(&set)) return CtlResult::usage(refused->words);
    const ParamBlock wanted = std::get<ParamBlock>(set);
    QStringList lines;
    QJsonObject json = formJson;
    json.insert("changes", BlockChanges(fields, block, wanted, &lines));
    // There is no shortcut for an empty list of changes here: set writes and reads back even when
    // the named fields already hold the values. Restore and apply stop before the write in that
    // case.
    return WriteAndCheck(c, fields, wanted, json);
  }

  // restore: the backup's block whole (bytes 1-253), shown byte by byte before it is written.
  const ParamBlock wanted = ops::RestoredBlock(block, *fromBackup);
  QStringList lines;
  QJsonObject json = formJson;
  json.insert("changes", BlockChanges(fields, block, wanted, &lines));
  json.insert("written", c.options.yes);
  // The changes are printed before the write, so they stay on the screen even when the exchange
  // then fails. With --json nothing is printed here, since the same list travels in the result and
  // stray text would spoil the output.
  if (!c.options.json) c.out << (lines.isEmpty() ? QStringLiteral("no byte changes") : lines.join('\n')) << Qt::endl;
  // Without --yes a restore is a preview and still counts as a success. The printer has been read
  // by then, so the changes listed are those against its present settings.
  if (!c.options.yes) return CtlResult::done("nothing written; add --yes to write", json);
  if (lines.isEmpty()) return CtlResult::done(c.text("_ParaSet_OK"), json);
  return WriteAndCheck(c, fields, wanted, json);
}

// ---- Variable-protocol printers ----

// Writes in the form's order, reads each back before the restart, and names what was not kept.
CtlResult WriteVariables(CommandContext &c, const QList<VariableWrite> &writes, QJsonObject json,
                         const QStringList &skipped) {
  QList<VariableReply> back;
  // `writes` is copied into the closure, while `back` is filled through a reference and must
  // outlive the call. It receives the values read back before the restart, which are the ones
  // compared below.
  const Status written =
      c.run<Status>([writes, &back](PrinterLink &l) { return ops::WriteVariableForm(l, writes, &back); });
  if (!written.ok()) return CtlResult::fail(written.failure(), {}, json);
  QStringList notKept;
  QJsonArray changes = json.value("changes").toArray();
  for (const ops::VariableReadBack &r : ops::CheckVariableReadBack(writes, back)) {
    if (!r.kept) notKept << c.app.FailureWords(ops::NotKeptFailure(r, r.variable));
    // The search does not stop at the first match, so if one variable appears in several changes
    // they all get the same verdict. A "read_back" of null means that the variable gave no value,
    // which differs from an empty text.
    for (qsizetype i = 0; i < changes.size(); ++i) {
      QJsonObject change = changes[i].toObject();
      if (change.value("variable") != r.variable) continue;
      change.insert("kept", r.kept);
      if (!r.kept) change.insert("read_back", r.now ? QJsonValue(*r.now) : QJsonValue());
      changes[i] = change;
    }
  }
  json.insert("changes", changes);
  // A value not kept outranks a skipped one: with both, the command ends as a mismatch. Only when
  // everything sent was kept do the skipped settings turn the result into an incomplete one.
  if (!notKept.isEmpty())
    return CtlResult::fail(Failure::of(Failure::Cause::Mismatch, "mismatch"), "the printer did not keep: " + notKept.join("; "), json);
  if (!skipped.isEmpty()) return CtlResult::incomplete(Failure::Cause::Refused, "written, except: " + skipped.join("; "), json);
  return CtlResult::done(c.text("_ParaSet_OK"), json);
}

// A variable form as read for a command: its settings, and for each variable it asked what
// came and its value (nothing where it was not read cleanly).
struct VariableFormState {
  QString formName;
  VariableFormContext context;
  QList<VariableField> fields;
  QMap<QString, VariableAnswer> answers;
  // Three cases must stay apart: a missing key was not asked, an empty optional was asked but not
  // read cleanly, and a text is the answer, even when it is an empty text. value() returns an
  // empty optional for the first two, so code that needs the difference has to test contains()
  // first.
  QMap<QString, std::optional<QString>> replies;

  // The pointer leads into `fields` and holds only while that list is unchanged. A variable
  // without a field of the form gives null, which callers must test.
  const VariableField *fieldOf(const QString &variable) const {
    for (const VariableField &f : fields)
      if (QLatin1String(f.rule.variable) == variable) return &f;
    return nullptr;
  }
};

// get and backup: every value read shown (get) or saved (backup); a value not read is named with
// why, never shown or saved as a guess.
CtlResult ShowOrSaveVariables(CommandContext &c, const VariableFormState &form, const QString &sub, QJsonObject json) {
  QJsonObject values, notRead;
  QJsonArray unlisted;
  QStringList lines, missing, missingVariables, saved;
  QMap<QString, QStringList> notReadBy;  // the settings not read, by why
  for (const VariableField &f : form.fields) {
    const QString variable = QString::fromLatin1(f.rule.variable);
    if (!form.replies.contains(variable)) continue;  // not asked: the printer has no Bluetooth
    const std::optional<QString> reply = form.replies.value(variable);
    if (!reply) {
      // Not the printer's value for certain: shown as not read, with why and what came.
      const VariableAnswer &a = form.answers[variable];
      // The temporary byte array lives until the end of this statement, so its pointer is valid
      // during the call to text() but must not be kept beyond it.
      const QString why = c.text(NotReadKey(a.state).toLatin1().constData());
      missing << f.name;
      missingVariables << "var." + variable;
      // The field stays in "fields" with null, so a script sees each variable that was asked and
      // can look up the reason under "not_read".
      values.insert(f.name, QJsonValue());
      QJsonObject reason{{"reason", why}};
      if (!a.value.isEmpty()) reason.insert("came", a.value);
      notRead.insert(f.name, reason);
      // Grouped by reason, so that two fields A and B that failed alike are reported once as "A,
      // B: reason". A value that came but cannot be relied on is quoted after its field.
      notReadBy[why] << (a.value.isEmpty() ? f.name : QString("%1 (\"%2\")").arg(f.name, VisibleText(a.value)));
      continue;
    }
    // The backup takes the raw reply and not the text shown for it. Restore sends it back as it
    // was read, without having to turn the form's wording into a value again.
    saved << "var." + variable + "=" + *reply;
    const VariableShown shown = ShowVariable(f, form.context, *reply);
    values.insert(f.name, shown.text);
    lines << f.name + "=" + VisibleText(shown.text);
    if (!shown.listed) unlisted.append(f.name);
  }
  json.insert("fields", values);
  json.insert("unlisted", unlisted);
  if (!notRead.isEmpty()) json.insert("not_read", notRead);
  if (sub == "get") {
    // What was read is shown; the exit status says that not everything was.
    if (!missing.isEmpty()) {
      // The result is a failure whose message holds only the reasons, so the values that were read
      // are printed here first. With --json they are already in the json.
      if (!c.options.json) c.out << lines.join('\n') << Qt::endl;
      QStringList reasons;
      for (auto it = notReadBy.cbegin(); it != notReadBy.cend(); ++it) reasons << it.value().join(", ") + ": " + it.key();
      return CtlResult::fail(ReadFailure(), "not read: " + reasons.join("; "), json);
    }
    return CtlResult::done(lines.join('\n'), json);
  }
  // A value that was not read is not in the backup: never an empty or a guessed one.
  const QString path = BackupPathOf(c);
  const Result<QString> firmware = c.run<Result<QString>>(ops::ReadFirmwareVersion);
  // Two lists of the same gaps serve two readers: leftOut has the keys as the file spells them,
  // "var." and the variable, with "firmware" in front, while `missing` has the form's field names
  // for the message.
  QStringList leftOut = missingVariables;
  if (!firmware.ok()) leftOut.prepend("firmware");
  const BackupContent content{c.printer.PrinterName, form.formName, form.formName,
                              firmware.ok() ? std::optional<QString>(firmware.value()) : std::nullopt, saved, leftOut};
  if (const auto failed = SaveOutput(c, path, BackupText(content))) return LocalFailure(*failed);
  if (!leftOut.isEmpty()) {
    QStringList without = missing;
    if (!firmware.ok()) without << "the firmware version";
    return CtlResult::incomplete(Failure::Cause::NoAnswer,
                                 "saved " + path + " as a partial backup, without " + without.join(", ") + " (not read)",
                                 {{"file", path}, {"partial", true}, {"missing", QJsonArray::fromStringList(missing)}});
  }
  return CtlResult::done("saved " + path, {{"file", path}});
}

// set: FIELD=VALUE checked as the form checks them, written, read back.
CtlResult SetVariables(CommandContext &c, const VariableFormState &form, VariableFamily family, const QStringList &rest,
                       QJsonObject json) {
  VariableFormContext after = form.context;
  auto planned = ops::PlanVariableSet(form.formName, form.fields, form.context, form.replies, Assignments(rest), &after);
  // The plan is made for all assignments together, before anything is sent, so one refused value
  // leaves the printer as it was.
  if (const auto *refused = std::get_if<Failure>(&planned)) return Refused(c, *refused);
  const QList<VariableWrite> changes = std::get<QList<VariableWrite>>(planned);
  QJsonArray shown;  // the changes as JSON, in the order given
  for (const VariableWrite &w : changes) {
    // A planned write need not belong to a field of the form as it was read; it is then reported
    // under the variable's own name. "before" is null where the variable was not asked or not read
    // cleanly.
    const VariableField *f = form.fieldOf(w.variable);
    const std::optional<QString> now = form.replies.value(w.variable);
    shown.append(QJsonObject{{"field", f ? f->name : w.variable}, {"variable", w.variable},
                             {"before", now ? QJsonValue(*now) : QJsonValue()}, {"after", w.value},
                             {"kept", QJsonValue()}});
  }
  json.insert("changes", shown);
  // The report keeps the order in which the changes were planned, but the printer gets them in the
  // family's write order. WriteVariables matches the two by variable name, so the orders may
  // differ. Nothing is ever skipped in a set, hence the empty list.
  return WriteVariables(c, ops::InWriteOrder(family, changes), json, {});
}

// restore: the values as the printer once answered them, sent as they were read; every change and
// every skipped setting shown first, written only with --yes.
CtlResult RestoreVariables(CommandContext &c, const VariableFormState &form, VariableFamily family, const Backup &backup,
                           QJsonObject json) {
  // The plan separates what to show (changes), what to send (writes) and what cannot be restored
  // to this printer (skipped). A skipped setting does not stop the others, but it keeps the
  // command from ending as a plain success.
  const ops::VariableRestorePlan plan = ops::PlanVariableRestore(family, form.fields, form.replies, backup);
  QStringList skipped;
  for (const Failure &why : plan.skipped) skipped << c.app.FailureWords(why);
  QStringList lines;
  QJsonArray shown;
  for (const ops::VariableRestorePlan::Change &d : plan.changes) {
    lines << QString("%1: %2 -> %3").arg(d.label, d.before ? VisibleText(*d.before) : QStringLiteral("(no answer)"), VisibleText(d.after));
    shown.append(QJsonObject{{"field", d.field}, {"variable", d.variable},
                             {"before", d.before ? QJsonValue(*d.before) : QJsonValue()}, {"after", d.after}, {"kept", QJsonValue()}});
  }
  json.insert("changes", shown);
  json.insert("skipped", QJsonArray::fromStringList(skipped));
  json.insert("written", c.options.yes);
  if (!c.options.json) {
    c.out << (lines.isEmpty() ? QStringLiteral("no variable changes") : lines.join('\n')) << Qt::endl;
    for (const QString &s : skipped) c.out << "skipped " << VisibleText(s) << Qt::endl;
  }
  if (!c.options.yes) return CtlResult::done("nothing written; add --yes to write", json);
  // With nothing to send, the printer is not written and so not restarted. Skipped settings still
  // make the result incomplete, because the printer then does not match the backup.
  if (plan.writes.isEmpty()) {
    if (!skipped.isEmpty()) return CtlResult::incomplete(Failure::Cause::Refused, "nothing to write, but skipped: " + skipped.join("; "), json);
    return CtlResult::done(c.text("_ParaSet_OK"), json);
  }
  return WriteVariables(c, ops::InWriteOrder(family, plan.writes), json, skipped);
}

// Counterpart of BlockParams for printers that are asked variable by variable. It reads the form
// once into a VariableFormState, which all subcommands then share. A restore file for another form
// is refused before that read, with or without --force.
CtlResult VariableParams(CommandContext &c, ParameterForm form, VariableFamily family, const QString &sub,
                         const QStringList &rest, const Backup &backup) {
  VariableFormState state;
  state.formName = FormName(form);
  const QJsonObject json{{"form", state.formName}, {"layout", state.formName}};
  if (sub == "restore")
    if (const auto refused = ops::CheckVariableBackupForm(backup, state.formName)) return Refused(c, *refused);
  const Result<VariableFormRead> read =
      c.run<Result<VariableFormRead>>([family](PrinterLink &l) { return ops::ReadVariableForm(l, family); });
  if (!read.ok()) return CtlResult::fail(read.failure());
  // The context needs a value that came with the read, and the fields depend on the context, so
  // these steps keep their order: read, context, fields.
  state.context = ContextAfterRead(family, c.printer.PrinterName, c.app.modelLists, read->ppl);
  state.fields = VariableFields(state.context);
  for (const VariableReply &r : read->replies) {
    if (r.variable == "bt_mac") continue;  // only whether there is Bluetooth
    // Both maps are filled from the same reply. `answers` keeps the state and whatever text came,
    // to explain a failure; `replies` has a value only if the read was clean, and it is the one
    // that plans and backups work from.
    state.answers.insert(r.variable, r.answer);
    state.replies.insert(r.variable, r.value());
  }
  if (sub == "get" || sub == "backup") return ShowOrSaveVariables(c, state, sub, json);
  if (sub == "set") return SetVariables(c, state, family, rest, json);
  return RestoreVariables(c, state, family, backup, json);
}

// Runs params for one printer: checks the restore file, lets the printer's answer decide the form,
// and passes on to the block or the variable path. `backup` stays empty for the other subcommands.
// The argument count and syntax are taken as already checked by CheckParams.
CtlResult Params(CommandContext &c) {
  const QString sub = c.options.args.value(0);
  const QStringList rest = c.options.args.mid(1);

  // A restore file is checked before the printer is asked anything.
  Backup backup;
  if (sub == "restore") {
    if (auto failed = ReadBackup(BackupPathOf(c), &backup)) return *failed;
    if (auto refused = CheckBackupOrigin(c, backup)) return *refused;
  }

  const Result<FormChoice> chosen = c.run<Result<FormChoice>>(ops::OpenParameterForm);
  if (!chosen.ok()) return CtlResult::fail(chosen.failure());
  const ParameterFormInfo &form = FormInfo(chosen->form);
  // A form with a family is read and written variable by variable; one without has a single block.
  // BlockParams dereferences the form's layout without a test, so it must not be reached with a
  // form that has a family.
  if (form.family) return VariableParams(c, chosen->form, *form.family, sub, rest, backup);
  return BlockParams(c, chosen->form, sub, rest, backup);
}

// Looks at the command line alone and returns the complaint, or nothing when it is well formed.
// Field names and values are not judged here, as they depend on the form, which is known only
// after the printer has been asked.
std::optional<QString> CheckParams(const Options &o) {
  const QString sub = o.args.value(0);
  const QStringList rest = o.args.mid(1);
  if (sub != "get" && sub != "set" && sub != "backup" && sub != "restore") return "usage: params get|set|backup|restore";
  if (sub == "get" && !rest.isEmpty()) return "params get takes no arguments";
  if ((sub == "backup" || sub == "restore") && rest.size() != 1) return "params " + sub + " needs one FILE";
  if (sub == "set") {
    if (rest.isEmpty()) return "params set needs FIELD=VALUE";
    // "=" at position -1 (absent) or 0 (no name before it) is refused, so "Speed" and "=5" fail.
    // "Speed=" passes with an empty value, which is left for the form's own check.
    for (const QString &a : rest)
      if (a.indexOf('=') <= 0) return QString("params set takes FIELD=VALUE, not \"%1\"").arg(a);
  }
  return std::nullopt;
}

// Several printers never write one file: their backups go into a folder or a file name holding
// {name} or {index}, and two printers whose names would give the same file are refused, all
// before any printer is read. One backup restored to several printers is fine.
std::optional<QString> CheckBackupFiles(const Options &o, const QList<Target> &targets) {
  const QString sub = o.args.value(0);
  if (sub != "backup" && sub != "restore") return std::nullopt;
  const QString given = o.args.value(1);
  // A single printer may use a plain file name. With several printers, restore may too, since they
  // only read the file.
  if (sub == "backup" && targets.size() > 1 && !IsFolder(given) && !IsPattern(given))
    return QString("%1 printers cannot share one backup file %2: give a folder, or a file name holding {name} or "
                   "{index} (such as backup-{name}-{index}.bak); nothing read")
        .arg(targets.size())
        .arg(given);
  QHash<QString, QString> printerOf;
  for (const Target &t : targets) {
    const QString printer = QString("%1 (%2)").arg(t.entry.name, t.entry.portString);
    // An index left empty would quietly give a name such as "backup-.bak", so it is refused, for
    // restore as well as backup and even with a single printer.
    if (t.listIndex < 0 && given.contains(kIndexPlaceholder))
      return QString("%1 is not in the printer list, so {index} in %2 stands for nothing; nothing read").arg(printer, given);
    // The same function later gives the path that is really used, so what is compared here is what
    // gets written. With backup-{name}.bak, the printers "A B" and "A/B" both come to
    // backup-A_B.bak, and the second is refused with the advice to add {index}.
    const QString path = BackupPathFor(given, t);
    if (sub == "backup" && printerOf.contains(path))
      return QString("%1 and %2 would share the backup file %3: add {index}; nothing read").arg(printerOf.value(path), printer, path);
    printerOf.insert(path, printer);
  }
  return std::nullopt;
}

}  // namespace

// Ties the handler to its two checks. Params leans on both: it takes FILE from the arguments
// without testing that it is there, and it does not look for printers that share a file.
QList<Command> ParamCommands() {
  return {{"params",
           "  params get [--json] [--raw]       the settings of the model's form, every field by name\n"
           "  params set FIELD=VALUE ...        change the named fields (checked as the form checks\n"
           "                                    them), write, read back\n"
           "  params backup FILE                all settings to a file (model, form, firmware, checksum); a\n"
           "                                    value not read is left out and the file marked partial.\n"
           "                                    Several printers: FILE is a folder or holds {name} or {index}\n"
           "  params restore FILE [--yes] [--force]  show every change a backup makes; with --yes\n"
           "                                    write it; --force: of another model, edited, or partial\n",
           true, Params, QStringList{}, QStringList{}, CheckParams, CheckBackupFiles}};
}

}  // namespace ctl

// ---- apply ----

namespace ctl {

namespace {

// Keeps the order and number of the settings. ApplyBlock depends on that when it uses the index of
// a refused assignment to find the setting, and through it the origin to name in the message.
QList<std::pair<QString, QString>> AssignmentsOf(const QList<DesiredSetting> &settings) {
  QList<std::pair<QString, QString>> out;
  for (const DesiredSetting &s : settings) out.append({s.field, s.value});
  return out;
}

// Block printers: the wanted block from the read one, only the named fields changed.
void ApplyBlock(CommandContext &c, ParameterForm form, const QList<DesiredSetting> &settings, bool check, ApplyReport &report) {
  // Sets status and failure together and leaves the changes gathered so far in the report. It
  // returns nothing, so `return fail(...)` ends this void function in one statement.
  auto fail = [&](CtlResult r) { report.status = ApplyReport::Status::Failed, report.failure = std::move(r); };
  const ParameterFormInfo &info = FormInfo(form);
  const QList<FormField> fields = FormFields(*blockform::BlockFormSpec(form), c.printer.PrinterName, c.app.modelLists);
  // Field names are checked before the printer is read. The message starts with the setting's
  // origin, so the user can find the entry in the desired-settings file.
  for (const DesiredSetting &s : settings) {
    if (!FindFormField(fields, s.field)) {
      QStringList names;
      for (const FormField &f : fields) names << f.name;
      return fail(CtlResult::usage(QString("%1: the %2 form has no field %3; its fields: %4; nothing written")
                                       .arg(s.origin, report.form, s.field, names.join(", "))));
    }
  }
  const bool probe = info.probesCommandSet;
  const Result<FormBlock> read = c.run<Result<FormBlock>>([probe](PrinterLink &l) { return ops::ReadFormBlock(l, probe); });
  if (!read.ok()) return fail(CtlResult::fail(read.failure()));
  c.printer.ProtocolKind = read->commandSet;
  const ParamBlock &block = read->block;
  const auto set = ops::BlockWithValues(fields, block, AssignmentsOf(settings));
  if (const auto *refused = std::get_if<ops::BlockRefusal>(&set))
    return fail(CtlResult::usage(settings[refused->index].origin + ": " + refused->words + "; nothing written"));
  const ParamBlock wanted = std::get<ParamBlock>(set);
  QStringList lines;
  const QJsonArray differing = BlockChanges(fields, block, wanted, &lines);
  for (const QJsonValue &d : differing)
    report.changes.append({d["field"].toString(), d["before"].toString(), d["after"].toString(), std::nullopt});
  // Changed has two meanings: with `check` it says that a run would change something, otherwise
  // that the changes were made and kept. An empty list ends here in both modes, so a printer that
  // already matches is never written.
  if (report.changes.isEmpty() || check) {
    report.status = report.changes.isEmpty() ? ApplyReport::Status::Unchanged : ApplyReport::Status::Changed;
    return;
  }
  // Set before the write and not after it, because a write that fails may already have sent part
  // of its bytes. The caller must not take such a printer for an untouched one.
  report.written = true;
  const Status written = c.run<Status>([wanted](PrinterLink &l) { return WriteParamBlock(l, wanted); });
  if (!written.ok()) return fail(CtlResult::fail(written.failure()));
  const Result<ParamBlock> back = c.run<Result<ParamBlock>>(ReadParamBlock);
  // The new block was sent but nobody knows what the printer now holds. The message says so first
  // and then adds the words of the read failure, to set it apart from a failed write.
  if (!back.ok()) return fail(CtlResult::fail(back.failure(), "written, but not read back: " + FailureMessage(c.app, CtlResult::fail(back.failure()))));
  QStringList notKept;
  const QJsonArray kept = BlockChanges(fields, wanted, back.value(), &notKept);
  // Only the fields that were to change are updated. A field the printer altered by itself is not
  // added to the changes, but it is in notKept and makes the printer fail.
  for (FieldChange &change : report.changes) {
    // From here "after" is what the printer answered: if 5 was wanted and 4 came back, the report
    // shows 4 with kept false. The field is sure to be found, since its name came from this same
    // list.
    change.after = ShowField(*FindFormField(fields, change.field), back.value()).text;
    change.kept = std::none_of(kept.begin(), kept.end(), [&](const QJsonValue &k) { return k["field"].toString() == change.field; });
  }
  if (!notKept.isEmpty())
    return fail(CtlResult::fail(Failure::of(Failure::Cause::Mismatch, "mismatch"),
                                "the printer did not keep: " + notKept.join("; ") + " (wanted -> read back)"));
  report.status = ApplyReport::Status::Changed;
}

// Variable-protocol printers: only the variables whose value differs, in the form's write order,
// each read back before the restart. A variable to set that was not read cleanly is not
// compared with a guess: the printer fails and nothing is written.
void ApplyVariables(CommandContext &c, ParameterForm form, VariableFamily family, const QList<DesiredSetting> &settings,
                    bool check, ApplyReport &report) {
  auto fail = [&](CtlResult r) { report.status = ApplyReport::Status::Failed, report.failure = std::move(r); };
  const Result<VariableFormRead> read =
      c.run<Result<VariableFormRead>>([family](PrinterLink &l) { return ops::ReadVariableForm(l, family); });
  if (!read.ok()) return fail(CtlResult::fail(read.failure()));
  const VariableFormContext context = ContextAfterRead(family, c.printer.PrinterName, c.app.modelLists, read->ppl);
  const QList<VariableField> fields = VariableFields(context);
  QMap<QString, std::optional<QString>> replies;
  for (const VariableReply &r : read->replies) replies.insert(r.variable, r.value());
  VariableFormContext after;
  auto planned = ops::PlanVariableSet(FormName(form), fields, context, replies, AssignmentsOf(settings), &after);
  if (const auto *refused = std::get_if<Failure>(&planned))
    return fail(CtlResult::usage(c.app.FailureWords(*refused) + "; nothing written"));
  // One setting can alter how others are shown, so there are two field lists: old values are shown
  // with the context as read, new ones with the context the planned values lead to. Mixing them
  // could give a value the wrong text.
  const QList<VariableField> afterFields = VariableFields(after);
  auto fieldOf = [](const QList<VariableField> &in, const QString &variable) {
    // The variable must be in the list, because the iterator is dereferenced without a test. The
    // lambda returns a copy of the field, and the const references that callers bind to it keep
    // that copy alive for their scope.
    return *std::find_if(in.begin(), in.end(), [&](const VariableField &f) { return QLatin1String(f.rule.variable) == variable; });
  };
  const ops::VariableApplyPlan plan = ops::PlanVariableApply(afterFields, std::get<QList<VariableWrite>>(planned), replies);
  const QList<VariableWrite> &writes = plan.writes;
  for (const VariableWrite &w : writes) {
    const VariableField &f = fieldOf(afterFields, w.variable);
    // Dereferences the reply, so a planned write must be for a variable that was read cleanly; the
    // others are listed in plan.notRead. The changes are recorded before the refusals below, so a
    // failed report can still show them.
    report.changes.append({f.name, ShowVariable(fieldOf(fields, w.variable), context, *replies.value(w.variable)).text,
                           ShowVariable(f, after, ops::KeptValue(w)).text, std::nullopt});
  }
  // A refusal is reported ahead of variables that were not read. Either one stops the whole
  // printer before the first write, so settings are not applied in part.
  if (plan.refused)
    return fail(CtlResult::fail(Failure::of(Failure::Cause::Refused, "refused"), c.app.FailureWords(*plan.refused) + "; nothing written"));
  if (!plan.notRead.isEmpty())
    return fail(CtlResult::fail(ReadFailure(), "not read: " + plan.notRead.join(", ") + "; nothing written"));
  if (writes.isEmpty() || check) {
    report.status = writes.isEmpty() ? ApplyReport::Status::Unchanged : ApplyReport::Status::Changed;
    return;
  }
  report.written = true;
  QList<VariableReply> back;
  const QList<VariableWrite> ordered = ops::InWriteOrder(family, writes);
  const Status written = c.run<Status>([ordered, &back](PrinterLink &l) { return ops::WriteVariableForm(l, ordered, &back); });
  QStringList notKept;
  // The read-back is evaluated before the status of the write is looked at. If the exchange broke
  // off halfway, the report still shows for each change whether its value came back, and the
  // failure is set afterwards.
  for (FieldChange &change : report.changes) {
    const VariableField &f = *FindVariableField(afterFields, change.field);
    const QString variable = QString::fromLatin1(f.rule.variable);
    const VariableWrite &w = *std::find_if(writes.begin(), writes.end(), [&](const VariableWrite &x) { return x.variable == variable; });
    // Checked one write at a time, so the single result belongs to this change. Without an answer
    // "after" becomes an empty text, and the reason is found in the failure message.
    const ops::VariableReadBack r = ops::CheckVariableReadBack({w}, back).value(0);
    change.kept = r.kept;
    change.after = r.now ? ShowVariable(f, after, *r.now).text : QString();
    if (!r.kept) notKept << c.app.FailureWords(ops::NotKeptFailure(r, change.field));
  }
  // A failed write outranks values not kept, because missing read-backs are then likely only its
  // consequence.
  if (!written.ok()) return fail(CtlResult::fail(written.failure()));
  if (!notKept.isEmpty())
    return fail(CtlResult::fail(Failure::of(Failure::Cause::Mismatch, "mismatch"), "the printer did not keep: " + notKept.join("; ")));
  report.status = ApplyReport::Status::Changed;
}

}  // namespace

ApplyReport ApplyParams(CommandContext &c, const DesiredSettings &desired, bool check) {
  ApplyReport report;
  const Result<FormChoice> chosen = c.run<Result<FormChoice>>(ops::OpenParameterForm);
  // The form's name is still empty at this point, which tells the caller that the failure came
  // before a form was chosen.
  if (!chosen.ok()) {
    report.status = ApplyReport::Status::Failed;
    report.failure = CtlResult::fail(chosen.failure());
    return report;
  }
  report.form = FormName(chosen->form);
  SettingsTarget identity{c.listIndex, c.printer.PrinterName, report.form, c.printer.PortString, std::nullopt};
  // The serial number costs an extra exchange, so it is read only when some section asks for one.
  // An answer with an empty number counts as not read, and the printer then fails as a whole even
  // if other sections would match it.
  if (desired.needsSerial()) {
    // A section for a serial number is matched only with the number the printer gave.
    const Result<PrinterInfo> info = c.run<Result<PrinterInfo>>(ops::ReadPrinterInfo);
    if (!info.ok() || info->serial.isEmpty()) {
      report.status = ApplyReport::Status::Failed;
      report.failure = CtlResult::fail(info.ok() ? ReadFailure() : info.failure(),
                                       "the serial number was not read, so the [serial] sections cannot be matched; nothing written");
      return report;
    }
    identity.serial = info->serial;
  }
  const QList<DesiredSetting> settings = desired.settingsFor(identity);
  // The report goes back with its starting values: Unchanged, nothing written and no changes, but
  // with the form filled in. A printer that no section names is therefore no failure.
  if (settings.isEmpty()) return report;  // no section names this printer
  const ParameterFormInfo &form = FormInfo(chosen->form);
  if (form.family) ApplyVariables(c, chosen->form, *form.family, settings, check, report);
  else ApplyBlock(c, chosen->form, settings, check, report);
  return report;
}

}  // namespace ctl
