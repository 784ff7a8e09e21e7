#pragma once
// How a window runs a printer exchange: the operation goes to the printer worker, and while it
// runs the window keeps repainting, shows a busy cursor, has the controls that would start
// another exchange disabled, and offers Cancel (also Escape) once it has taken a second. The
// result comes back to the window's code on the UI thread, where it shows what it must.
#include "ops/app_context.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QWidget;

struct ExchangeOptions {
  // Also lock the input boxes and lists (an exchange whose answer fills them).
  bool lockInputs = false;
  // Said while the exchange runs, e.g. the form's "reading…": in `stateLabel` at once, and in
  // the Cancel offer after a second.
  QString busyText;
  QLabel *stateLabel = nullptr;
  // The exchange's cancel; a window that has its own Cancel control keeps a copy and cancels
  // through it.
  CancelToken cancel;
  // Controls that stay usable while the exchange runs (a window's own Cancel button).
  QList<QWidget *> keepEnabled;
  // False for a window that offers its own way to stop (a download's Cancel button).
  bool offerCancel = true;
  // Called on the UI thread every `tickMs` while the exchange runs (progress displays).
  std::function<void()> onTick;
  int tickMs = 20;
};

namespace exchange_detail {
// Posts `job` to the worker and waits for it with a live window; see the header comment.
void Run(QWidget *window, AppContext &ctx, const CurrentPrinter &printer,
         const std::function<void(PrinterLink &)> &job, const ExchangeOptions &options);
}  // namespace exchange_detail

// Runs `op` for `printer` and returns its result once it has ended.
template <class R>
R RunExchange(QWidget *window, AppContext &ctx, const CurrentPrinter &printer,
              const std::function<R(PrinterLink &)> &op, const ExchangeOptions &options = {}) {
  auto result = std::make_shared<std::optional<R>>();
  exchange_detail::Run(
      window, ctx, printer, [result, op](PrinterLink &link) { result->emplace(op(link)); }, options);
  if (!*result) return R(CancelledFailure());  // the worker stopped before it ran
  return std::move(**result);
}

// The same for the selected printer.
template <class R>
R RunExchange(QWidget *window, AppContext &ctx, const std::function<R(PrinterLink &)> &op,
              const ExchangeOptions &options = {}) {
  return RunExchange<R>(window, ctx, ctx.current, op, options);
}

// Queues `op` for `printer` without waiting for it (closing what a window leaves open as it goes).
void PostExchange(AppContext &ctx, const CurrentPrinter &printer, const std::function<void(PrinterLink &)> &op);

// True while a window waits for an exchange (for tests and for code that must not start another).
bool ExchangeRunning();
