#pragma once
// The 256-byte parameter block: reading it from the printer, writing it back, and the 16-bit
// sum that guards it (bytes 254 and 255, low byte first, over bytes 0-253).
#include "link/command_set.h"
#include "base/outcome.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class PrinterLink;

using ParamBlock = std::array<uint8_t, 256>;

inline constexpr int kParamBlockSize = 256;
inline constexpr uint8_t kParamBlockMark = 120;  // byte 0 of every block the printer sends
inline constexpr int kParamChecksumAt = 254;

// Sum of the first `count` bytes, modulo 65536. A count of 0 or less gives 0.
uint16_t Checksum16(const uint8_t *data, int count);

// The request bytes by command set: TSPL speaks text commands, every other set binary ones.
QByteArray ParamReadRequest(CommandSet set);
QByteArray ParamWriteRequest(CommandSet set);

// Stores the sum of bytes 0-253 into bytes 254 (low) and 255 (high).
void StampChecksum(ParamBlock &block);
// The mark and the stored sum as the printer must send them: no failure, or the read failure
// ("_Err_ReadData", also for a block without the mark) or "_Err_CheckSum".
std::optional<Failure> ValidateParamBlock(const ParamBlock &block);

// Reads the block from the link's printer. The port is closed afterwards unless it could not be
// opened. Failures: "_Err_OpenPort" (with the code), "_Err_WriteData", "_Err_ReadData",
// "_Err_CheckSum".
Result<ParamBlock> ReadParamBlock(PrinterLink &link);

// Writes a copy of `block` with a fresh checksum; the caller's block is not changed. A port that
// does not open reads "code:text". A block without the mark (never read from a printer) is not
// sent: Invalid, and the port is not touched.
Status WriteParamBlock(PrinterLink &link, const ParamBlock &block);
