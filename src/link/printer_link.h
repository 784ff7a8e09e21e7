#pragma once
// What one printer exchange works with: the session (on the thread that owns it), the clock of
// the fixed waits, the model lists, the printer it is for, and the user's cancel. Operations take
// a PrinterLink and return a Result; the windows and labelctl call the very same operations.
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
  ~PrinterLink();
  PrinterLink(const PrinterLink &other);
  PrinterLink &operator=(const PrinterLink &) = delete;

  Session &session() { return session_; }
  Clock &clock() { return clock_; }
  const ModelLists &lists() const { return lists_; }
  const CurrentPrinter &printer() const { return printer_; }
  CommandSet commandSet() const { return printer_.ProtocolKind; }
  // A detection changed what the printer speaks; the session's Kind operations follow.
  void setCommandSet(CommandSet set);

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
