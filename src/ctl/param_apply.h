#pragma once
// `apply` on one printer: the settings of the desired-settings file that name it, compared with
// what the printer holds through its own form (the field table, ranges and codec of `params`),
// only the fields that differ written, and read back.
#include "ctl/cli.h"
#include "settings/desired_settings.h"

#include <QList>
#include <QString>
#include <optional>

namespace ctl {

struct FieldChange {
  QString field;
  std::optional<QString> before;  // as `params get` shows it
  QString after;                  // read back after the write; with check, what would be written
  std::optional<bool> kept;       // the read-back equals what was written; nothing when not written
};

struct ApplyReport {
  enum class Status { Unchanged, Changed, Failed };
  Status status = Status::Unchanged;
  bool written = false;  // bytes that change settings went out (also when the printer then failed)
  QString form;          // "M73", "ZQA"; empty when the form could not be chosen
  QList<FieldChange> changes;
  CtlResult failure = CtlResult::done();  // why it failed
};

// With `check` nothing is written: the changes are those a run would make.
ApplyReport ApplyParams(CommandContext &c, const DesiredSettings &desired, bool check);

}  // namespace ctl
