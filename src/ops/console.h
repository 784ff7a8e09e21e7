#pragma once
// The command console's exchanges. Whatever the command set, the console talks through the ESC
// printer object and keeps its port open between sends.
#include "base/outcome.h"

#include <QByteArray>

class PrinterLink;

namespace ops {

// The console's printer object for the printer's model ("_Err_CreatePrinter").
Status ConsoleCreateObject(PrinterLink &link);
// Opens the console's port (a single attempt; an open port counts).
Status ConsoleOpen(PrinterLink &link);
// Writes the bytes ("_Err_WriteData" when they did not go out). With a read length of 0 or more,
// then waits 100 ms and reads once up to that many bytes; the value is what came.
Result<QByteArray> ConsoleSend(PrinterLink &link, const QByteArray &bytes, int readLength = -1);
// Reads up to `length` bytes in at most two tries 100 ms apart, then closes the port.
Result<QByteArray> ConsoleRead(PrinterLink &link, int length);
Status ConsoleClose(PrinterLink &link);
// Before a read on a port that stayed open after an earlier read: one read, of one read window,
// that takes in whatever came since (a late reply), so that it is not read as the new reply.
// Writes nothing; the value is what came.
Result<QByteArray> ConsoleTakeLate(PrinterLink &link);

// labelctl's raw send through the TSPL object: opens the port (an open port counts), writes,
// with a read count above 0 reads up to that many bytes (three tries 100 ms apart; nothing
// read is NoAnswer), and closes the port.
Result<QByteArray> SendRaw(PrinterLink &link, const QByteArray &bytes, int readCount);

// The largest read the console asks for.
inline constexpr int kMaxConsoleRead = 1 << 20;

}  // namespace ops
