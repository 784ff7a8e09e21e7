/*
 * Turns a printer function into one action and carries it out on the current printer.
 * ChooseFunctionAction only decides, from the printer's lists and command set, and touches no
 * port; Run gathers those facts, asks it, and performs the answer. Run expects Open to have been
 * called, because Open both opens the port and may refresh ProtocolKind, on which the choice
 * depends. The firmware update stands apart: it opens the port itself, and only when the model
 * needs a command first.
 */
#include "protocol/printer_functions.h"

#include "app/app_context.h"
#include "app/services.h"
#include "protocol/variable_protocol.h"

FunctionAction ChooseFunctionAction(PrinterFunction function, bool gds, bool bvm, int protocolKind, bool otherCmd) {
  auto write = [](const QByteArray &bytes) { return FunctionAction{FunctionAction::WriteAndClose, {}, bytes}; };
  auto action = [](const char *name) { return FunctionAction{FunctionAction::GdsAction, QString::fromLatin1(name), {}}; };
  // In each case the gds test comes first, so command set and the other flags matter only for
  // printers outside "GDS".
  switch (function) {
    case PrinterFunction::ConfigPrint:
      if (gds) return action("configguration_page");
      // The length is given because the command holds zero bytes: read as a C string it would end
      // after the first four.
      if (protocolKind == 0 && bvm) return write(QByteArray("\x1D\x28\x41\x02\x00\x00\x01", 7));
      if (protocolKind == 0) return write(QByteArray("\x1D\x28\x41\x02\x00\x00\x02", 7));
      return FunctionAction{FunctionAction::SelfTest, {}, {}};
    case PrinterFunction::StartLearn:
      if (gds) return action("calibrate_sensor");
      return write("ZZZLEARN\r\n");
    case PrinterFunction::ModelTest:
      if (gds) return action("tph_test_page");
      if (protocolKind == 0 && bvm) return write(QByteArray("\x1D\x28\x41\x02\x00\x00\x02", 7));
      if (protocolKind == 1) return write("ZZZDENSITYTST\r\n");
      // Reached only when the command set is not 1 and the printer is not a BVM one with set 0;
      // those two have their own commands above.
      if (otherCmd) return write(QByteArray("\x1B\x1B\x04", 3));
      return write(QByteArray("\x12\x56", 2));
    case PrinterFunction::FactoryReset:
      if (gds) return action("factory_default");
      if (bvm && protocolKind == 0) return write(QByteArray("\x1B\x1B\x20", 3));
      return write(QByteArray("\x1B\x21\x52", 3));
  }
  // Only a value outside the enumeration gets here; the default action is a write with no bytes.
  return {};
}

FunctionResult PrinterFunctions::fail(const QString &key, int code) {
  ctx_.ShowCodeError(key, code);
  return {false, key, code};
}

FunctionResult PrinterFunctions::Open() {
  const int r = ctx_.session.PortOpen(ctx_.current.PortString);
  if (r != 0 && r != Session::kAlreadyOpen) return fail("_Err_OpenPort", r);
  // The question needs an open port and must come before Run, which picks the bytes by the answer.
  if (ctx_.InList("HaveTwoProtocol")) ctx_.current.ProtocolKind = DetectProtocolKind(ctx_);
  return {true, {}, 0};
}

FunctionResult PrinterFunctions::Run(PrinterFunction function, bool confirmed) {
  Session &s = ctx_.session;
  // Declining the reset is no error: the port that Open opened is closed and the result is ok.
  if (function == PrinterFunction::FactoryReset && !confirmed) {
    s.PortClose();
    return {true, {}, 0};
  }
  const FunctionAction a = ChooseFunctionAction(function, ctx_.InList("GDS"), ctx_.InList("BVM_ParameterSetting"),
                                                ctx_.current.ProtocolKind, ctx_.InList("ModelPrintOtherCMD"));
  switch (a.kind) {
    case FunctionAction::GdsAction: {
      VariableProtocol gds(ctx_);
      if (!gds.GdsDo(a.gdsName)) return {false, "_Err_WriteData", gds.lastResult()};
      return {true, {}, 0};
    }
    case FunctionAction::SelfTest: {
      // The port stays open, as after every self-test.
      const int r = s.PrinterSelfTest();
      if (r != 0) return fail("_Err_OpenPort", r);
      return {true, {}, 0};
    }
    case FunctionAction::WriteAndClose: {
      const int r = s.PortWrite(a.bytes);
      // Closed before the result is looked at, so the port is free on both outcomes and is not
      // held while an error box is up.
      s.PortClose();
      // A command that did not reach the printer is reported rather than passed over.
      if (r != 0) return fail("_Err_WriteData", r);
      return {true, {}, 0};
    }
  }
  return {};
}

FunctionResult PrinterFunctions::OpenAndRun(PrinterFunction function, bool confirmed) {
  const FunctionResult opened = Open();
  return opened.ok ? Run(function, confirmed) : opened;
}

FunctionResult PrinterFunctions::LabelSensorGraph() {
  const FunctionResult opened = Open();
  if (!opened.ok) return opened;
  VariableProtocol gds(ctx_);
  const bool written = gds.GdsDo("graph_sensor");
  ctx_.session.PortClose();
  if (!written) return {false, "_Err_WriteData", gds.lastResult()};
  return {true, {}, 0};
}

QString PrinterFunctions::FirmwareUpdateProgram() const { return ctx_.AppFolder + "FWUpdate/Dfu Update Tool.exe"; }

FunctionResult PrinterFunctions::StartFirmwareUpdate() {
  // Printers in this list skip the port altogether and go straight to the program start.
  if (!ctx_.InList("DFUWithoutCMD")) {
    Session &s = ctx_.session;
    const int r = s.PortOpen(ctx_.current.PortString);
    if (r != 0 && r != Session::kAlreadyOpen) return fail("_Err_OpenPort", r);
    const int w = s.PortWrite(QByteArray("ZZZDFUMODE\r\n"));
    // The port is given up before the external program starts, and a failed write ends the update
    // before that start.
    s.PortClose();
    if (w != 0) return fail("_Err_WriteData", w);
  }
  QString error;
  if (!ctx_.services.programs->start(FirmwareUpdateProgram(), &error)) {
    ctx_.ShowError(ctx_.LangText("_Err_ProgramStart") + ":\n" + error);
    return {false, "_Err_ProgramStart", 0};
  }
  return {true, {}, 0};
}
