/*
 * Turns the main window's printer functions into port traffic. A pure chooser maps a function and
 * the model's traits to an action, and the operations in ops open the port, settle which command
 * set the printer speaks and carry that action out. The link carries the state between steps: its
 * session holds the port, and its command set, updated by the opening steps, decides which bytes
 * are sent. RunFunction therefore has to follow a successful OpenForFunction, which leaves the
 * port open for it.
 */
#include "ops/printer_functions.h"

#include "link/printer_link.h"
#include "printer/esc.h"
#include "printer/tspl.h"
#include "printer/variable_lines.h"

// The order of the tests is the rule: gds wins over any command set, and the narrower esc-with-bvm
// case comes before plain esc. In ModelTest, Tspl is tested before otherCmd, so that flag matters
// only to printers that are not TSPL. For example, ModelTest with Esc and bvm sends kConfigPage,
// the same bytes ConfigPrint sends to an ESC printer without bvm.
FunctionAction ChooseFunctionAction(PrinterFunction function, bool gds, bool bvm, CommandSet set, bool otherCmd) {
  auto write = [](const QByteArray &bytes) { return FunctionAction{FunctionAction::WriteAndClose, {}, bytes}; };
  auto action = [](const char *name) { return FunctionAction{FunctionAction::GdsAction, QString::fromLatin1(name), {}}; };
  const bool esc = set == CommandSet::Esc;
  switch (function) {
    case PrinterFunction::ConfigPrint:
      if (gds) return action("configguration_page");
      if (esc && bvm) return write(esc::kConfigPageBvm);
      if (esc) return write(esc::kConfigPage);
      return FunctionAction{FunctionAction::SelfTest, {}, {}};
    case PrinterFunction::StartLearn:
      if (gds) return action("calibrate_sensor");
      return write(tspl::kLearn);
    case PrinterFunction::ModelTest:
      if (gds) return action("tph_test_page");
      if (esc && bvm) return write(esc::kConfigPage);
      if (set == CommandSet::Tspl) return write(tspl::kDensityTest);
      if (otherCmd) return write(esc::kModelTestOther);
      return write(esc::kModelTest);
    case PrinterFunction::FactoryReset:
      if (gds) return action("factory_default");
      if (bvm && esc) return write(esc::kFactoryResetBvm);
      return write(esc::kFactoryReset);
  }
  return {};
}

namespace ops {

namespace {
// A port left open by an earlier step serves as well as a fresh one, so both codes count as
// success.
bool opened(int r) { return r == 0 || r == Session::kAlreadyOpen; }
}  // namespace

Status CreatePrinterObject(PrinterLink &link) {
  const int r = link.session().PrinterCreate(link.printer().SdkModel);
  if (r != 0) return Failure::of(Failure::Cause::Unreachable, "_Err_CreatePrinter", r);
  return Done{};
}

// The open result is kept before the port is closed, so closing cannot hide it. Only 0 passes
// here, not kAlreadyOpen.
Status ConnectionTest(PrinterLink &link) {
  Session &s = link.session();
  const int r = s.PortOpen(link.printer().PortString);
  s.PortClose();
  if (r != 0) return OpenFailure(r);
  return Done{};
}

// Cancellation is looked at again after the protocol question, because the user may stop while the
// printer is being asked. On success the port stays open for the caller.
Result<CommandSet> OpenForFunction(PrinterLink &link) {
  if (link.cancelled()) return CancelledFailure();
  const int r = link.session().PortOpen(link.printer().PortString);
  if (!opened(r)) return OpenFailure(r);
  if (link.in("HaveTwoProtocol")) link.setCommandSet(DetectProtocolKind(link));
  if (link.cancelled()) return CancelledFailure();
  return link.commandSet();
}

Result<CommandSet> OpenForTsplOnly(PrinterLink &link) {
  const Result<CommandSet> opened = OpenForFunction(link);
  if (!opened.ok() || !link.in("GDS") || link.in("HaveTwoProtocol")) return opened;
  const std::optional<CommandSet> kind = AskProtocolKind(link);
  // Cancellation is tested before the missing answer, so a stopped question is reported as
  // cancelled and not as a read failure.
  if (link.cancelled()) return CancelledFailure();
  if (!kind) return ReadFailure().withDetail("ppl");
  link.setCommandSet(*kind);
  return *kind;
}

OpeningOutcome OpenForTsplWindow(PrinterLink &link) {
  const Result<CommandSet> opened = OpenForFunction(link);
  if (!opened.ok()) return opened.failure();
  if (opened.value() == CommandSet::Tspl) return {opened.value(), Done{}};
  link.session().PortClose();
  return {opened.value(), Failure::of(Failure::Cause::Refused, "_Err_NotAvailable")};
}

// The cancelled exit and the WriteAndClose branch close the port here; the self-test branch leaves
// it open.
Status RunFunction(PrinterLink &link, PrinterFunction function) {
  Session &s = link.session();
  if (link.cancelled()) {
    s.PortClose();
    return CancelledFailure();
  }
  const FunctionAction a = ChooseFunctionAction(function, link.in("GDS"), link.in("BVM_ParameterSetting"),
                                                link.commandSet(), link.in("ModelPrintOtherCMD"));
  switch (a.kind) {
    case FunctionAction::GdsAction:
      return GdsDo(link, a.gdsName);
    case FunctionAction::SelfTest: {
      // The port stays open, as after every self-test.
      const int r = s.PrinterSelfTest();
      if (r != 0) return Failure::of(Failure::Cause::NoAnswer, "_Err_OpenPort", r);
      return Done{};
    }
    case FunctionAction::WriteAndClose: {
      const int r = s.PortWrite(a.bytes);
      s.PortClose();
      // A command that did not reach the printer is reported rather than passed over.
      if (r != 0) return WriteFailure(r);
      return Done{};
    }
  }
  return Done{};
}

OpeningOutcome RunPrinterFunction(PrinterLink &link, PrinterFunction function) {
  const Result<CommandSet> opened = OpenForFunction(link);
  if (!opened.ok()) return opened.failure();
  return {opened.value(), RunFunction(link, function)};
}

// The port is closed before the result is returned, whether or not the action succeeded.
Status LabelSensorGraph(PrinterLink &link) {
  const Result<CommandSet> opened = OpenForFunction(link);
  if (!opened.ok()) return opened.failure();
  const Status sent = GdsDo(link, "graph_sensor");
  link.session().PortClose();
  return sent;
}

Status EnterUpdateMode(PrinterLink &link) {
  // Success without touching the port, and even when the link is already cancelled.
  if (link.in("DFUWithoutCMD")) return Done{};
  if (link.cancelled()) return CancelledFailure();
  Session &s = link.session();
  const int r = s.PortOpen(link.printer().PortString);
  if (!opened(r)) return OpenFailure(r);
  const int w = s.PortWrite(tspl::kUpdateMode);
  s.PortClose();
  if (w != 0) return WriteFailure(w);
  return Done{};
}

Result<CommandSet> DetectCommandSet(PrinterLink &link) {
  const int r = link.session().PortOpen(link.printer().PortString);
  if (!opened(r)) return OpenFailure(r);
  const std::optional<CommandSet> kind = AskProtocolKind(link);
  // Closed before the answer is judged, so each exit below leaves the port closed. The link's
  // command set changes only when the printer answered.
  link.session().PortClose();
  if (link.cancelled()) return CancelledFailure();
  if (!kind) return ReadFailure().withDetail(link.in("GDS") ? "ppl" : "command set");
  link.setCommandSet(*kind);
  return *kind;
}

Status ClosePort(PrinterLink &link) {
  link.session().PortClose();
  return Done{};
}

}  // namespace ops
