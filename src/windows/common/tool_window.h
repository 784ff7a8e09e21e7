#pragma once
// What every window opened from the main window shares: when it is first shown it takes the
// program's icon, its texts in the user's language and that language's font, and then does its
// own first-show work (most read from the printer there).
#include <QDialog>

class AppContext;

class ToolWindow : public QDialog {
  Q_OBJECT
 protected:
  ToolWindow(AppContext &ctx, QWidget *parent);

  void showEvent(QShowEvent *event) override;
  // The window's texts from the language file.
  virtual void InitLanguage() = 0;
  // Runs once, after the texts and the font are in place.
  virtual void FormShow() {}

  AppContext &ctx_;

 private:
  bool shownOnce_ = false;
};
