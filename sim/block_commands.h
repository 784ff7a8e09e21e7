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

// Realistic sealed blocks of the other three layouts, each with a pattern in bytes no form knows.
// BVM: 19200 baud, density 6, code page 16, character set 4, label paper judged as label,
// TSC commands, 1.6 V at the gap (1986 counts), lengths 25/10/300 mm, threshold 40, heat -10,
// speed 3, label positioning on.
QByteArray bvmBlock();
// Kesh: density 3, code page 17, black-mark paper, label length 150 mm, ribbon, positioning on,
// fixed address 192.168.1.50/255.255.255.0 via 192.168.1.1, reprint on, small labels off,
// stop print after 20 minutes, speed 4, heat 10.
QByteArray keshBlock();
// J58: stop position 12, origins 3/7, 115200 baud, density 2, code page 2, paper detect 1,
// buzzer 2, backlight 1, reprint on, speed 3, centre sensor, notice off, power protection on,
// stop print after 15 minutes, heat -5.
QByteArray j58Block();

// Firmware versions either side of the two thresholds the form choice asks about.
enum class Firmware { Below100, At100, Below1030, At1030 };
QByteArray firmwareBytes(Firmware firmware);

// A printer of the given layout ("BVM", "Kesh" or "J58") and command set ("TSPL" or "ESC") that
// holds the layout's block and reports the firmware version.
Profile layoutBlockProfile(const QString &layout, const QString &commandSet, Firmware firmware);

}  // namespace labelsim
