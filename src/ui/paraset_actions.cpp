// The main window's parameter button: the port is opened as a connection check, then the
// form made for the model is shown; each opening starts from a fresh form. The port is left
// open (the next action's open deals with that).
#include "app/app_context.h"
#include "paraset/forms/form_factory.h"
#include "ui/main_window.h"

void T_frmMain_Label::btnParameterSettingClick() {
  ReselectIfNone();
  const int r = ctx_.session.PortOpen(ctx_.current.PortString);
  if (r != 0 && r != Session::kAlreadyOpen) {
    ctx_.ShowCodeError("_Err_OpenPort", r);
    return;
  }
  const ParameterForm chosen = ChooseParameterForm(ctx_, ctx_.current.PrinterName);
  CreateParameterForm(chosen, ctx_, this)->exec();
}
