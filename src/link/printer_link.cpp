#include "link/printer_link.h"

#include "base/data_files.h"
#include "base/clock.h"

PrinterLink::PrinterLink(Session &session, Clock &clock, const ModelLists &lists, const CurrentPrinter &printer,
                         CancelToken cancel)
    : session_(session), clock_(clock), lists_(lists), printer_(printer), cancel_(std::move(cancel)) {
  session_.setPrinter(printer_);
  session_.setCancelFlag(&cancel_.flag());
}

PrinterLink::PrinterLink(const PrinterLink &other)
    : PrinterLink(other.session_, other.clock_, other.lists_, other.printer_, other.cancel_) {}

PrinterLink::~PrinterLink() { session_.setCancelFlag(nullptr); }

void PrinterLink::setCommandSet(CommandSet set) {
  printer_.ProtocolKind = set;
  session_.setPrinter(printer_);
}

bool PrinterLink::in(const QString &listKey) const { return lists_.contains(listKey, printer_.PrinterName); }

void PrinterLink::wait(int ms) {
  if (!cancelled()) clock_.sleep(ms, cancel_.flag());
  // A request whose answer is given up may still be answered: the line is let go quiet before
  // the port's next request.
  if (cancelled()) session_.PortReplyCut();
}
