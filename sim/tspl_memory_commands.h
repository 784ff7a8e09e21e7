#pragma once
// The two file memories of a TSPL printer, FLASH and DRAM (Storage kinds "flash", "dram"):
//
//   ZZZFILES F / ZZZFILES N  CR LF          the memory's file names joined by ",", then CR
//   ZZZFILESSIZE CR LF                      four little-endian signed 32-bit figures: FLASH
//                                           size, FLASH free, DRAM size, DRAM free
//   KILL F,"NAME" / KILL "NAME"  CR LF      deletes a file; "*" every file of the memory
//   DOWNLOAD [F,]"NAME",SIZE,DATA           a data file of SIZE bytes
//   DOWNLOAD [F,]"NAME" CR LF ... EOP CR LF a program: the lines up to the line EOP
//   RUN "NAME" CR LF                        runs a stored program (logged)
//
// "F," names FLASH, its absence DRAM. Names are kept as sent, spaces included. A printer
// without the TSPL command set logs these and ignores them.
#include "printer.h"

namespace labelsim {

void installTsplMemoryCommands(Printer &printer);

// Profile "tspl-memory": the "tspl" printer holding three files in FLASH, one of them with a
// space in its name, and one in DRAM.
bool tsplMemoryProfile(const QString &name, Profile *out);
QStringList tsplMemoryProfileNames();

}  // namespace labelsim
