#include "ui/main_window.h"
T_frmMain_Label::T_frmMain_Label(AppContext &, const QStringList &, QWidget *parent) : QWidget(parent) {}
