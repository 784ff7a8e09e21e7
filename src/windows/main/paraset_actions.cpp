// The main window's parameter button: the port is opened as a connection check, then the
// form made for the model is shown; each opening starts from a fresh form. The port is left
// open (the next action's open deals with that).
#include "ops/app_context.h"
#include "ops/param_forms.h"
#include "windows/forms/form_factory.h"
#include "windows/main/main_window.h"

void MainWindow::btnParameterSettingClick() {
  ReselectIfNone();
  const Result<FormChoice> chosen = run<Result<FormChoice>>(ops::OpenParameterForm);
  if (!chosen.ok()) {
    ctx_.ShowFailure(chosen.failure());
    return;
  }
  // The firmware could not be asked: the form for older firmware serves, as the printer says nothing.
  if (chosen->firmwareQueryFailure) ctx_.ShowFailure(*chosen->firmwareQueryFailure);
  CreateParameterForm(chosen->form, ctx_, this)->exec();
  // A form that asked the printer its command set leaves it in the context; it is this printer's.
  SetCommandSet(ctx_.current.ProtocolKind);
}
