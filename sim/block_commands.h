#pragma once
// The parameter block commands of block printers: the printer keeps one 256-byte block
// (Profile::paramBlock), sends it on a read request and stores a written block when its sum
// is right. Text requests ("ZZZCR" LF, "ZZZCW ") belong to the TSPL command set, DC2 'b' and
// DC2 'c' to the binary ones; a printer answers those of the sets in its profile.
//
// Faults: a stored block shorter than 256 bytes is sent as it is (a short block); a block with
// a wrong mark or sum is sent as stored (see makeBlockFault); the server's split and silence
// faults cut the reply into pieces (--split 200 gives 200 + 56) or withhold it.
#include "printer.h"

namespace labelsim {

void installBlockCommands(Printer &printer);

// Sum of the bytes 0-253 modulo 65536, as the printer checks it.
quint16 blockSum(const QByteArray &block);
// Sets the mark (byte 0 = 'x') and bytes 254-255 to the sum, low byte first.
void sealBlock(QByteArray &block);

// A realistic block of the M73 layout, sealed: density 8, code page 16 (WPC1252), character
// set 0, label paper, lengths 25/300/10 mm, heat -5, speed 4, stop print after 30 minutes,
// reprint on, 9600 baud, fixed address 192.168.0.33/255.255.255.0 via 192.168.0.1, Bluetooth
// name "LabelBT01" with PIN "1234", and a pattern in bytes no form knows.
QByteArray m73Block();

enum class BlockFault { None, Short, WrongMark, WrongChecksum };
// The block as a faulty printer keeps it: cut to 100 bytes, mark 0, or the high sum byte flipped.
QByteArray makeBlockFault(QByteArray block, BlockFault fault);

// A printer of the given command set ("TSPL" or "ESC") holding m73Block() with the fault.
Profile m73BlockProfile(const QString &commandSet, BlockFault fault = BlockFault::None);

}  // namespace labelsim
