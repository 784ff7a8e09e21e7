#include "windows/common/exchange_runner.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

int runningExchanges = 0;

// After this long an exchange offers its Cancel button.
constexpr int kCancelOfferMs = 1000;

// What the worker and the waiting window share. The worker may finish after the window has
// given up waiting (the program is ending), so this lives as long as either needs it.
struct JobState {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
};

// The window's busy state for the length of one exchange.
class BusyState : public QObject {
 public:
  BusyState(QWidget *window, const CancelToken &cancel, const ExchangeOptions &options, AppContext &ctx)
      : window_(window), cancel_(cancel) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    if (window_) {
      focus_ = QApplication::focusWidget();
      for (QWidget *w : window_->findChildren<QWidget *>()) {
        const bool exchangeControl = qobject_cast<QAbstractButton *>(w) || qobject_cast<QAbstractItemView *>(w);
        const bool input = qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) ||
                           qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QTextEdit *>(w) ||
                           qobject_cast<QPlainTextEdit *>(w);
        if (options.keepEnabled.contains(w)) continue;
        if ((exchangeControl || (options.lockInputs && input)) && w->isEnabled() && !w->isWindow()) {
          w->setEnabled(false);
          disabled_ << w;
        }
      }
    }
    if (options.stateLabel) {
      stateLabel_ = options.stateLabel;
      stateLabel_->setText(options.busyText);
    }
    qApp->installEventFilter(this);
    // A long exchange offers a way out; a short one never flashes a dialog.
    offer_.setSingleShot(true);
    QObject::connect(&offer_, &QTimer::timeout, this, [this, options, &ctx] {
      if (!window_) return;
      auto *dialog = new QProgressDialog(window_);
      dialog->setObjectName("ExchangeProgress");
      dialog->setWindowTitle(window_->windowTitle());
      dialog->setLabelText(options.busyText.isEmpty() ? ctx.LangText("_Busy") : options.busyText);
      dialog->setCancelButtonText(ctx.LangText("_Cancel"));
      dialog->setRange(0, 0);  // no figure to show: a busy indicator
      dialog->setWindowModality(Qt::WindowModal);
      dialog->setMinimumDuration(0);
      QObject::connect(dialog, &QProgressDialog::canceled, this, [this] { cancel_.cancel(); });
      dialog_ = dialog;
      dialog->show();
    });
    if (options.offerCancel) offer_.start(kCancelOfferMs);
    if (options.onTick) {
      QObject::connect(&tick_, &QTimer::timeout, this, options.onTick);
      tick_.start(std::max(options.tickMs, 1));
    }
  }

  ~BusyState() override {
    qApp->removeEventFilter(this);
    tick_.stop();
    if (dialog_) {
      dialog_->disconnect(this);
      dialog_->hide();
      dialog_->deleteLater();
    }
    if (stateLabel_) stateLabel_->clear();
    for (const QPointer<QWidget> &w : disabled_)
      if (w) w->setEnabled(true);
    if (focus_ && focus_->isEnabled()) focus_->setFocus();
    QApplication::restoreOverrideCursor();
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    auto *w = qobject_cast<QWidget *>(watched);
    if (!window_ || !w || (w != window_ && !window_->isAncestorOf(w))) return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
      cancel_.cancel();
      return true;
    }
    if (event->type() == QEvent::Close && w == window_) {
      // The window cannot go while its exchange runs; asking to close stops the exchange.
      cancel_.cancel();
      event->ignore();
      return true;
    }
    return false;
  }

 private:
  QPointer<QWidget> window_;
  QPointer<QWidget> focus_;
  CancelToken cancel_;
  QList<QPointer<QWidget>> disabled_;
  QTimer offer_;
  QTimer tick_;
  QPointer<QProgressDialog> dialog_;
  QPointer<QLabel> stateLabel_;
};

}  // namespace

namespace exchange_detail {

void Run(QWidget *window, AppContext &ctx, const CurrentPrinter &printer,
         const std::function<void(PrinterLink &)> &job, const ExchangeOptions &options) {
  auto state = std::make_shared<JobState>();
  const CancelToken cancel = options.cancel;
  QEventLoop loop;
  QPointer<QEventLoop> waiting(&loop);
  Clock &clock = ctx.clock();
  const ModelLists &lists = ctx.modelLists;
  const bool queued = ctx.worker.post([state, cancel, job, printer, waiting, &clock, &lists](Session &session) {
    PrinterLink link(session, clock, lists, printer, cancel);
    job(link);
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->done = true;
    }
    state->finished.notify_all();
    // Wake the waiting window on its own thread.
    QMetaObject::invokeMethod(qApp, [waiting] {
      if (waiting) waiting->quit();
    }, Qt::QueuedConnection);
  });
  if (!queued) return;

  ++runningExchanges;
  {
    BusyState busy(window, cancel, options, ctx);
    bool done = false;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      done = state->done;
    }
    // The wake-up is queued, so it is handled inside this loop even when the job ends first.
    if (!done) loop.exec();
  }
  // The loop also ends when the program quits; the job must not outlive what it refers to.
  std::unique_lock<std::mutex> lock(state->mutex);
  if (!state->done) {
    cancel.cancel();
    state->finished.wait(lock, [&] { return state->done; });
  }
  --runningExchanges;
}

}  // namespace exchange_detail

void PostExchange(AppContext &ctx, const CurrentPrinter &printer, const std::function<void(PrinterLink &)> &op) {
  Clock &clock = ctx.clock();
  const ModelLists &lists = ctx.modelLists;
  ctx.worker.post([op, printer, &clock, &lists](Session &session) {
    PrinterLink link(session, clock, lists, printer);
    op(link);
  });
}

bool ExchangeRunning() { return runningExchanges > 0; }
