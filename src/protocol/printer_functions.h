#pragma once
// The printer functions of the main window that send one fixed command: configuration
// print, label auto-learn, print-module test, factory reset, label-sensor graph. The window
// and the command-line tool both run them from here.
#include <QByteArray>
#include <QString>

class AppContext;

enum class PrinterFunction { ConfigPrint, StartLearn, ModelTest, FactoryReset };

// What a function does for a printer: run a named printer action (variable-protocol
// printers), write fixed bytes and close the port, or start the self-test printout.
struct FunctionAction {
  enum Kind { GdsAction, WriteAndClose, SelfTest } kind = WriteAndClose;
  QString gdsName;
  QByteArray bytes;
  bool operator==(const FunctionAction &) const = default;
};

// gds: the printer is in "GDS"; bvm: in "BVM_ParameterSetting"; otherCmd: in "ModelPrintOtherCMD".
FunctionAction ChooseFunctionAction(PrinterFunction function, bool gds, bool bvm, int protocolKind, bool otherCmd);

// Outcome of a function, for callers that report it themselves (the command-line tool).
struct FunctionResult {
  bool ok = false;
  QString errorKey;  // language key of the failure, empty on success
  int code = 0;      // the link's result code of the failure
};

class PrinterFunctions {
 public:
  explicit PrinterFunctions(AppContext &ctx) : ctx_(ctx) {}

  // The common opening steps of every function button: open the port of the current printer
  // (an error box unless it opens or was open) and, for printers in "HaveTwoProtocol", ask the
  // printer its command set into ProtocolKind.
  FunctionResult Open();
  // Runs a function after Open(). A factory reset that was not confirmed only closes the port.
  FunctionResult Run(PrinterFunction function, bool confirmed = true);
  // Open() then Run(); failures are shown through the message service.
  FunctionResult OpenAndRun(PrinterFunction function, bool confirmed = true);
  // The label-sensor graph of variable-protocol printers (a hidden button).
  FunctionResult LabelSensorGraph();
  // Puts the printer into update mode ("ZZZDFUMODE", unless the model starts its update
  // without it), then starts the external update program.
  FunctionResult StartFirmwareUpdate();
  QString FirmwareUpdateProgram() const;

 private:
  FunctionResult fail(const QString &key, int code);
  AppContext &ctx_;
};
