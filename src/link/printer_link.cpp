#include "link/printer_link.h"

#include "app/data_files.h"
#include "link/clock.h"

PrinterLink::PrinterLink(Session &session, Clock &clock, const ModelLists &lists, const CurrentPrinter &printer,
                         CancelToken cancel)
    : session_(session), clock_(clock), lists_(lists), printer_(printer), cancel_(std::move(cancel)) {
  session_.setPrinter(printer_);
}

void PrinterLink::setCommandSet(CommandSet set) {
  printer_.ProtocolKind = set;
  session_.setPrinter(printer_);
}

bool PrinterLink::in(const QString &listKey) const { return lists_.contains(listKey, printer_.PrinterName); }

void PrinterLink::wait(int ms) {
  if (!cancelled()) clock_.sleep(ms, cancel_.flag());
}
