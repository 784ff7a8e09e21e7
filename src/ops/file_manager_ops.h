#pragma once
// The file manager's exchanges with a variable-protocol printer: its stored pictures, templates
// and automatic template (lists, print, delete, the automatic-label switch). The window runs them one by one while it keeps the port
// held between them, as the printer expects; labelctl runs the very same ones.
//
// Port keeping: HoldPort opens the printer's port and marks it held; the list fetches and the
// item actions hold it first (a held port stays as it is) and release it when they succeed, as
// the window's buttons do; a fetch that got nothing keeps it held.
#include "base/outcome.h"
#include <QtGlobal>

#include <QByteArray>
#include <QString>
#include <QStringList>

class PrinterLink;

namespace ops {

// PortHold: "_Err_OpenPort" with the code when the port does not open (5 included).
Status HoldPort(PrinterLink &link);
// PortRelease.
Status ReleasePort(PrinterLink &link);
// PrinterDestroy: ends the session after a cancelled or failed transfer; the next exchange makes
// the printer object again.
Status EndSession(PrinterLink &link);

// A variable read with the port held (the picture width limit reads "dpi" this way).
Result<QString> GetHeldVariable(PrinterLink &link, const QString &name);

// The list reply of a kind ("bitmaps", "labels"): the port held, the variable read, and the port
// released when the reply is not empty. An empty text means nothing is stored; no answer at all
// is NoAnswer. Either way the port stays held.
Result<QString> FetchStoredList(PrinterLink &link, const QString &kind);

// "print" or "delete" of one stored item: the port held, the line sent, the port released.
// Nothing is read back: a printer that does not answer has still been sent the line.
Status RunStoredItemAction(PrinterLink &link, const QString &action, const QString &kind, const QString &name);

// One delete line per name, in order, the port held around them and released after.
struct DeleteAllOutcome {
  DeleteAllOutcome() = default;
  DeleteAllOutcome(Failure failure) : status(std::move(failure)) {}  // NOLINT: nothing sent
  int sent = 0;   // delete lines that went out, from the first name
  Status status;  // the failure that stopped the rest
};
DeleteAllOutcome DeleteStoredItems(PrinterLink &link, const QString &kind, const QStringList &names);

// The automatic template and its switch: "autoform" read with the port held; when it is not
// empty, "autoform_switch" too and the port released. `reply` empty: nothing stored (the port
// stays held).
struct AutoformReplies {
  QString reply;
  QString switchReply;
};
Result<AutoformReplies> ReadAutoform(PrinterLink &link);
// Sets "autoform_switch" to "on" or "off" and releases the port.
Status SwitchAutoform(PrinterLink &link, bool on);

// The storage figures and the stored-file transfer are the font window's as well: see
// ops/transfer.h (GetSpace, DownloadStoredFile).

}  // namespace ops
