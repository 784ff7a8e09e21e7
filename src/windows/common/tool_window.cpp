#include "windows/common/tool_window.h"

#include "ops/app_context.h"
#include "windows/common/window_texts.h"

#include <QIcon>

ToolWindow::ToolWindow(AppContext &ctx, QWidget *parent) : QDialog(parent), ctx_(ctx) {}

void ToolWindow::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  setWindowIcon(QIcon(ctx_.IconsFolder + "icon.ico"));
  InitLanguage();
  ApplyFormFont(this, ctx_.language.font(), ctx_.messages());
  FormShow();
}
