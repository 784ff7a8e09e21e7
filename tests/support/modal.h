#pragma once
// Answers the next modal window a test opens: once it is up and its exchanges with the printer
// have ended, `inside` runs with it and the window is closed (rejected) unless `inside` closed
// it. A watchdog rejects any modal window left after the timeout, so a failing test cannot hang.
#include <QDialog>
#include <QString>
#include <QTimer>
#include <functional>

class ModalAnswer {
 public:
  explicit ModalAnswer(std::function<void(QDialog *)> inside, int timeoutMs = 10000);
  ~ModalAnswer();
  // The class name of the window answered; empty when none came up.
  QString opened() const { return opened_; }
  // Its object name (a parameter form's is the form's name, "T_frmParaSet_M73").
  QString openedName() const { return openedName_; }

 private:
  std::function<void(QDialog *)> inside_;
  QTimer poll_;
  QTimer watchdog_;
  QString opened_;
  QString openedName_;
  bool answered_ = false;
};

// Runs `step` from the event loop once no window waits for an exchange.
void WhenIdle(QObject *context, const std::function<void()> &step);
