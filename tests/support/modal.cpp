/*
 * Two timers do the work: one polls for an active modal dialog and handles the first it finds
 * idle, the other fires once and rejects whatever dialog is still up. Both run from the dialog's
 * own event loop, so create the object before the call that opens the dialog.
 */
#include "support/modal.h"

#include "windows/common/exchange_runner.h"

#include <QApplication>

ModalAnswer::ModalAnswer(std::function<void(QDialog *)> inside, int timeoutMs) : inside_(std::move(inside)) {
  poll_.setInterval(5);
  QObject::connect(&poll_, &QTimer::timeout, [this] {
    auto *m = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (answered_ || !m || ExchangeRunning()) return;
    // Set before the callback, which may run a nested event loop where this timer could fire
    // again.
    answered_ = true;
    poll_.stop();
    opened_ = QString::fromLatin1(m->metaObject()->className());
    openedName_ = m->objectName();
    if (inside_) inside_(m);
    if (m->isVisible()) m->reject();
  });
  poll_.start();
  watchdog_.setSingleShot(true);
  QObject::connect(&watchdog_, &QTimer::timeout, [] {
    if (auto *m = qobject_cast<QDialog *>(QApplication::activeModalWidget())) m->reject();
  });
  watchdog_.start(timeoutMs);
}

ModalAnswer::~ModalAnswer() = default;

void WhenIdle(QObject *context, const std::function<void()> &step) {
  QTimer::singleShot(5, context, [context, step] {
    if (ExchangeRunning()) WhenIdle(context, step);
    else step();
  });
}
