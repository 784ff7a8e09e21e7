// The main window's parameter button.
#include "app/app_context.h"
#include "ui/main_window.h"

void T_frmMain_Label::btnParameterSettingClick() {}
