#pragma once
// What the user-font and update-file windows share: one button that starts a download, cancels
// it while it runs and, after a download that failed once the printer had taken part of it,
// closes the port that download left open; and Close (the button, the close box, Escape), which
// stops a running download first and lets the window go once it has stopped.
#include "link/printer_link.h"
#include "ops/userfont_update.h"
#include "windows/common/tool_window.h"

#include <QString>
#include <functional>

class AppContext;
class QPushButton;

class PacketDownloadWindow : public ToolWindow {
  Q_OBJECT
 public:
  // idle: the button offers the download; sending: it stops the running download; stopped: a
  // download failed, the port is still open, and the button's press closes it.
  enum class State { Idle, Sending, Stopped };
  State state() const { return state_; }

 public slots:
  void reject() override;

 protected:
  PacketDownloadWindow(AppContext &ctx, QWidget *parent);

  // The download button's captions: to start, and to stop (also shown while a failed download
  // still holds the port).
  void setCaptions(const QString &download, const QString &cancel);
  // A press of the download button that stops a running download or closes the port a failed one
  // left open; false when the press is meant to start a download.
  bool pressStopsOrCloses();
  // Runs one download on the printer's worker, the window live and `showProgress` called every
  // `tickMs`; the button is the cancel. Afterwards the state says whether the port is still held.
  ops::DownloadOutcome runDownload(const std::function<ops::DownloadOutcome(PrinterLink &, ops::DownloadProgress *)> &job,
                                   int tickMs);
  // After the outcome was said: a Close pressed during the download now closes the window.
  void closeIfAsked();

  // Whether a running download may stop (the update asks first: stopping can leave the printer
  // needing the update again).
  virtual bool mayStop() { return true; }
  // The download's inputs are locked while it runs.
  virtual void sendingChanged(bool sending) = 0;
  virtual void showProgress() = 0;
  // The window goes: what it still has running of its own ends.
  virtual void closing() {}

  QPushButton *btnDownload_ = nullptr;
  ops::DownloadProgress progress_;

 private:
  void setState(State state);
  void closeNow();

  QString downloadCaption_, cancelCaption_;
  State state_ = State::Idle;
  CancelToken cancel_;
  bool closeRequested_ = false;
};
