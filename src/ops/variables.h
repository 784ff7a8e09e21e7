#pragma once
// Named variables and actions of the variable-protocol printers, one at a time, as labelctl
// offers them: each opens the port, sends its line and closes the port again.
#include "base/outcome.h"

#include <QString>
#include <QStringList>

class PrinterLink;

namespace ops {

// The value of one variable; NoAnswer when the printer said nothing.
Result<QString> GetVariable(PrinterLink &link, const QString &name);
// Sets one variable, the value as given (raw) or lower-cased as the forms send most values.
Status SetVariable(PrinterLink &link, const QString &name, const QString &value, bool raw);
// Runs an action with up to two arguments.
Status RunAction(PrinterLink &link, const QString &name, const QStringList &arguments);

}  // namespace ops
