#pragma once
// The main window's printer functions as operations: making the printer object, the connection
// test, the opening steps every function button runs, and the functions that send one fixed
// command (configuration print, label auto-learn, print-module test, factory reset, label-sensor
// graph, update mode). The window and labelctl both run them from here.
#include "base/outcome.h"
#include "link/command_set.h"

#include <QByteArray>
#include <QString>
#include <optional>

class PrinterLink;

enum class PrinterFunction { ConfigPrint, StartLearn, ModelTest, FactoryReset };

// What a function does for a printer: run a named printer action (variable-protocol printers),
// write fixed bytes and close the port, or start the self-test printout.
struct FunctionAction {
  enum Kind { GdsAction, WriteAndClose, SelfTest } kind = WriteAndClose;
  QString gdsName;
  QByteArray bytes;
  bool operator==(const FunctionAction &) const = default;
};

// gds: the printer is in "GDS"; bvm: in "BVM_ParameterSetting"; otherCmd: in "ModelPrintOtherCMD".
FunctionAction ChooseFunctionAction(PrinterFunction function, bool gds, bool bvm, CommandSet set, bool otherCmd);

namespace ops {

// How a job that begins with the opening steps went, with the command set those steps found (also
// when the job then failed or was refused, so the window can follow the printer).
struct OpeningOutcome {
  OpeningOutcome(std::optional<CommandSet> found, Status status) : commandSet(found), status(std::move(status)) {}
  OpeningOutcome(Failure failure) : status(std::move(failure)) {}  // NOLINT: the opening steps failed
  std::optional<CommandSet> commandSet;
  Status status;
};

// PrinterCreate for the printer's model ("_Err_CreatePrinter" with the code on failure).
Status CreatePrinterObject(PrinterLink &link);

// Opens the port and closes it again: "_ConnectOK" or "_Err_OpenPort" with the code.
Status ConnectionTest(PrinterLink &link);

// The opening steps of every function button: open the port of the printer (an already open port
// counts) and, for printers in "HaveTwoProtocol", ask it its command set. The value is the command
// set the printer speaks now; the link follows it.
Result<CommandSet> OpenForFunction(PrinterLink &link);

// The opening steps before a TSPL-only exchange (the memories): a variable-protocol printer is
// also asked the command language it is set to, as that one can be switched from the printer.
Result<CommandSet> OpenForTsplOnly(PrinterLink &link);

// The opening steps before a window that works on TSPL printers only (the template manager): a
// printer that speaks another command set now is refused ("_Err_NotAvailable") with its port
// closed again.
OpeningOutcome OpenForTsplWindow(PrinterLink &link);

// Runs a function after OpenForFunction.
Status RunFunction(PrinterLink &link, PrinterFunction function);

// A function button's whole job: the opening steps, then the function (a factory reset asks the
// user between the two and runs them apart: OpenForFunction, then RunFunction or ClosePort).
OpeningOutcome RunPrinterFunction(PrinterLink &link, PrinterFunction function);

// The label-sensor graph of variable-protocol printers (the opening steps included).
Status LabelSensorGraph(PrinterLink &link);

// Puts the printer into update mode ("ZZZDFUMODE"), unless the model starts its update without it.
Status EnterUpdateMode(PrinterLink &link);

// Opens the port, asks the printer its command set and closes the port. A printer that does not
// answer is a NoAnswer failure here (the opening steps take it as ESC; a report must not).
Result<CommandSet> DetectCommandSet(PrinterLink &link);

// Closes whatever an earlier step left open (the TSPL port).
Status ClosePort(PrinterLink &link);

}  // namespace ops
