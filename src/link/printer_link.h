#pragma once
// What one printer exchange works with: the session (on the thread that owns it), the clock of
// the fixed waits, the model lists, the printer it is for, and the user's cancel. Operations take
// a PrinterLink and return a Result; the windows and labelctl call the very same operations. The
// printer and the cancel travel with the link: nothing of them is kept in the session, so any
// number of links may serve one job.
#include "base/outcome.h"
#include "link/session.h"

#include <atomic>
#include <memory>

class Clock;
class ModelLists;

// Shared between the one who may cancel (a window's Cancel, a signal) and the running exchange.
class CancelToken {
 public:
  void cancel() const { flag_->store(true); }
  bool cancelled() const { return flag_->load(); }
  const std::atomic<bool> &flag() const { return *flag_; }

 private:
  std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
};

class PrinterLink {
 public:
  PrinterLink(Session &session, Clock &clock, const ModelLists &lists, const CurrentPrinter &printer,
              CancelToken cancel = {});
  PrinterLink(const PrinterLink &other) = default;
  PrinterLink &operator=(const PrinterLink &) = delete;

  Session &session() { return session_; }
  // The session's operations that need this exchange's printer or cancel.
  int PortOpenWithReport() { return session_.PortOpenWithReport(printer_.PortString); }
  int PortHold() { return session_.PortHold(printer_.PortString); }
  int PortReadRepeated(uint8_t *buffer, int wanted, int *received, int pauseMs, int tries) {
    return session_.PortReadRepeated(buffer, wanted, received, pauseMs, tries, &cancel_.flag());
  }
  int EscPortReadRepeated(uint8_t *buffer, int wanted, int *received, int pauseMs, int tries) {
    return session_.EscPortReadRepeated(buffer, wanted, received, pauseMs, tries, &cancel_.flag());
  }
  int KindPrinterCreate() { return session_.KindPrinterCreate(printer_.ProtocolKind, printer_.SdkModel); }
  int KindPortOpen() { return session_.KindPortOpen(printer_.ProtocolKind, printer_.PortString); }
  int KindPortWrite(const QByteArray &bytes) { return session_.KindPortWrite(printer_.ProtocolKind, bytes); }
  int KindPortClose() { return session_.KindPortClose(printer_.ProtocolKind); }
  Clock &clock() { return clock_; }
  const ModelLists &lists() const { return lists_; }
  const CurrentPrinter &printer() const { return printer_; }
  CommandSet commandSet() const { return printer_.ProtocolKind; }
  // A detection changed what the printer speaks; the Kind operations follow.
  void setCommandSet(CommandSet set) { printer_.ProtocolKind = set; }

  // InModelList of the printer's name in the list of this key.
  bool in(const QString &listKey) const;

  // A fixed wait of the exchange; ends early when cancelled.
  void wait(int ms);
  bool cancelled() const { return cancel_.cancelled(); }
  const CancelToken &cancelToken() const { return cancel_; }

 private:
  Session &session_;
  Clock &clock_;
  const ModelLists &lists_;
  CurrentPrinter printer_;
  CancelToken cancel_;
};
