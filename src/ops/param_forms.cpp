#include "ops/param_forms.h"

#include "app/data_files.h"
#include "link/printer_link.h"
#include "protocol/variable_protocol.h"

namespace ops {

Result<FormChoice> OpenParameterForm(PrinterLink &link) {
  const int r = link.session().PortOpen(link.printer().PortString);
  if (r != 0 && r != Session::kAlreadyOpen) return OpenFailure(r);
  FormChoice choice;
  choice.form = ChooseParameterForm(link.printer().PrinterName, link.lists(), [&](const QString &version) {
    const Result<bool> atLeast = IsFirmwareAtLeast(link, version);
    if (!atLeast.ok()) {
      choice.firmwareQueryFailure = atLeast.failure();
      return false;
    }
    return atLeast.value();
  });
  if (link.cancelled()) return CancelledFailure();
  return choice;
}

Result<FormBlock> ReadFormBlock(PrinterLink &link, bool probeCommandSet) {
  if (probeCommandSet && !link.cancelled()) {
    const int r = link.session().PortOpen(link.printer().PortString);
    if (r == 0 || r == Session::kAlreadyOpen) link.setCommandSet(DetectProtocolKind(link));
  }
  const Result<ParamBlock> read = ReadParamBlock(link);
  if (!read.ok()) return read.failure();
  return FormBlock{read.value(), link.commandSet()};
}

Result<VariableFormRead> ReadVariableForm(PrinterLink &link, VariableFamily family) {
  if (link.cancelled()) return CancelledFailure();
  const int open = link.session().PortOpenWithReport();
  if (open != 0) return OpenFailure(open);
  VariableFormRead read;
  auto ask = [&](const QString &name) -> std::optional<QString> {
    const Result<QString> r = GdsGetVal(link, name);
    return r.ok() ? std::optional<QString>(r.value()) : std::nullopt;
  };
  read.ppl = ask("ppl");
  bool bluetooth = false;
  for (const VariableRule &rule : ReadRules(family)) {
    if (link.cancelled()) break;
    if (rule.needsBluetooth && !bluetooth) continue;
    const std::optional<QString> value = ask(QString::fromLatin1(rule.variable));
    if (rule.kind == VariableRule::Kind::BtMac) {
      bluetooth = value && !value->isEmpty();
      // Neither the command language nor the first setting answered: a printer that says
      // nothing, not one without settings. Say so now rather than after every variable.
      if (!read.ppl && !value) {
        link.session().PrinterDestroy();
        return ReadFailure().withDetail("no answer to \"ppl\" and \"bt_mac\"");
      }
    }
    read.replies.append({QString::fromLatin1(rule.variable), value});
  }
  link.session().PrinterDestroy();
  if (link.cancelled()) return CancelledFailure();
  return read;
}

Status WriteVariableForm(PrinterLink &link, const QList<VariableWrite> &writes, QList<VariableReply> *readBack) {
  if (link.cancelled()) return CancelledFailure();
  const int open = link.session().PortOpenWithReport();
  if (open != 0) return OpenFailure(open);
  for (const VariableWrite &w : writes) {
    const Status sent = w.raw ? GdsSetValRaw(link, w.variable, w.value) : GdsSetVal(link, w.variable, w.value);
    if (!sent.ok()) {
      link.session().PrinterDestroy();
      Failure f = sent.failure();
      return f.withDetail(w.variable);
    }
  }
  if (readBack) {
    for (const VariableWrite &w : writes) {
      if (link.cancelled()) break;
      const Result<QString> now = GdsGetVal(link, w.variable);
      readBack->append({w.variable, now.ok() ? std::optional<QString>(now.value()) : std::nullopt});
    }
  }
  link.session().PrinterDestroy();
  return GdsDo(link, "reset_printer");
}

}  // namespace ops
