#pragma once
// The exchanges of the parameter forms: choosing the form (with the firmware query some models
// need), reading and writing the parameter block, reading and writing the named variables.
#include "link/command_set.h"
#include "base/outcome.h"
#include "settings/form_dispatch.h"
#include "settings/variable_rules.h"
#include "printer/param_block.h"
#include "printer/variable_lines.h"

#include <QList>
#include <QString>
#include <optional>

class PrinterLink;

struct FormChoice {
  ParameterForm form = ParameterForm::BVM;
  // The firmware could not be asked: the form chosen is the one for a "no" (older firmware).
  std::optional<Failure> firmwareQueryFailure;
};

struct FormBlock {
  ParamBlock block{};
  CommandSet commandSet = CommandSet::Tspl;  // what the printer speaks (after the probe, if asked)
};

struct VariableReply {
  QString variable;
  VariableAnswer answer;  // the printer's value, or why it was not read (with what came)
  std::optional<QString> value() const { return answer.ifRead(); }
};

struct VariableFormRead {
  std::optional<QString> ppl;  // the command language, for the density list
  QList<VariableReply> replies;  // in the reading order of the form's rules
  // The variables that were not read cleanly, in reading order.
  QList<VariableReply> notRead() const;
};

namespace ops {

// The parameter button: the port opened as a connection check, then the form of the model.
Result<FormChoice> OpenParameterForm(PrinterLink &link);

// The block as a block form reads it; with `probeCommandSet` the printer is first asked which
// command set it speaks (a printer that cannot be reached keeps its set; the read reports why).
Result<FormBlock> ReadFormBlock(PrinterLink &link, bool probeCommandSet);

// The variables of a variable-protocol form, in its reading order; a variable that needs
// Bluetooth is asked only when "bt_mac" answered. A printer that answers neither "ppl" nor
// "bt_mac" is not asked further: NoAnswer. A reply that belongs to another question or does not
// have its variable's shape is not read; when not one variable could be read, the read fails.
// The port is released afterwards.
Result<VariableFormRead> ReadVariableForm(PrinterLink &link, VariableFamily family);

// Sends the writes in order, stopping at the first that fails (the failure names it), then
// releases the port and, when every write went out, restarts the printer ("reset_printer").
// With `readBack`, each variable written is asked again before the restart, in the same order.
Status WriteVariableForm(PrinterLink &link, const QList<VariableWrite> &writes,
                         QList<VariableReply> *readBack = nullptr);

}  // namespace ops
