#include "link/printer_link.h"

#include "base/data_files.h"
#include "base/clock.h"

PrinterLink::PrinterLink(Session &session, Clock &clock, const ModelLists &lists, const CurrentPrinter &printer,
                         CancelToken cancel)
    : session_(session), clock_(clock), lists_(lists), printer_(printer), cancel_(std::move(cancel)) {}

bool PrinterLink::in(const QString &listKey) const { return lists_.contains(listKey, printer_.PrinterName); }

void PrinterLink::wait(int ms) {
  if (!cancelled()) clock_.sleep(ms, cancel_.flag());
  // A request whose answer is given up may still be answered: the line is let go quiet before
  // the port's next request.
  if (cancelled()) session_.PortReplyCut();
}
