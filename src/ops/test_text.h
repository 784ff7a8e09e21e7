#pragma once
// Printing the test text: the TSPL label of the label window, and the plain text of the other
// window wrapped for the printer's command set. The windows and labelctl print through here,
// with the bytes of diag::BuildTestLabel and diag::BuildTestPlainText.
#include "base/outcome.h"

#include <QByteArray>
#include <QList>
#include <QString>

class PrinterLink;

namespace ops {

// Opens the TSPL port (an open port counts), refuses a blank text ("_Err_ImportNull"), sends the
// label's writes in order — every write checked ("_Err_WriteData"), the rest not sent after a
// failed one — and closes the port.
Status PrintLabelText(PrinterLink &link, const QString &text, const QList<QByteArray> &writes);

// Makes the printer object of the printer's command set, opens its port ("_Err_OpenPort" without
// a code), refuses a blank text, writes `data` (the text wrapped for the command set) in one
// write and closes the port.
Status PrintPlainText(PrinterLink &link, const QString &text, const QByteArray &data);

}  // namespace ops
