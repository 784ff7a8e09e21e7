#include "windows/storage/packet_download_window.h"

#include "ops/app_context.h"
#include "ops/printer_functions.h"
#include "windows/common/exchange_runner.h"

#include <QPushButton>

PacketDownloadWindow::PacketDownloadWindow(AppContext &ctx, QWidget *parent) : ToolWindow(ctx, parent) {}

void PacketDownloadWindow::setCaptions(const QString &download, const QString &cancel) {
  downloadCaption_ = download;
  cancelCaption_ = cancel;
  btnDownload_->setText(state_ == State::Idle ? downloadCaption_ : cancelCaption_);
}

void PacketDownloadWindow::setState(State state) {
  state_ = state;
  btnDownload_->setText(state == State::Idle ? downloadCaption_ : cancelCaption_);
  sendingChanged(state == State::Sending);
}

bool PacketDownloadWindow::pressStopsOrCloses() {
  if (state_ == State::Sending) {
    if (mayStop()) cancel_.cancel();
    return true;
  }
  if (state_ == State::Stopped) {
    // Cancel after a failed download: the port it left open is closed.
    PostExchange(ctx_, ctx_.current, [](PrinterLink &link) { ops::ClosePort(link); });
    setState(State::Idle);
    return true;
  }
  return false;
}

ops::DownloadOutcome PacketDownloadWindow::runDownload(
    const std::function<ops::DownloadOutcome(PrinterLink &, ops::DownloadProgress *)> &job, int tickMs) {
  cancel_ = CancelToken();
  setState(State::Sending);
  showProgress();
  ExchangeOptions options;
  options.cancel = cancel_;
  options.offerCancel = false;  // the download button is the cancel
  options.onTick = [this] { showProgress(); };
  options.tickMs = tickMs;
  ops::DownloadProgress *progress = &progress_;
  // No window is handed over: this window keeps its own Cancel and Close usable and decides
  // itself what closing means while the download runs.
  const ops::DownloadOutcome outcome = RunExchange<ops::DownloadOutcome>(
      nullptr, ctx_, [job, progress](PrinterLink &link) { return job(link, progress); }, options);
  const bool failed = !outcome.status.ok() && !outcome.status.cancelled();
  setState(failed && outcome.started ? State::Stopped : State::Idle);
  showProgress();
  return outcome;
}

void PacketDownloadWindow::closeIfAsked() {
  if (closeRequested_) closeNow();
}

void PacketDownloadWindow::reject() {
  if (state_ == State::Sending) {
    if (!mayStop()) return;
    // The download stops before its next step; the window goes once it has.
    closeRequested_ = true;
    cancel_.cancel();
    return;
  }
  closeNow();
}

void PacketDownloadWindow::closeNow() {
  closeRequested_ = false;
  closing();
  PostExchange(ctx_, ctx_.current, [](PrinterLink &link) { ops::ClosePort(link); });
  QDialog::reject();
}
