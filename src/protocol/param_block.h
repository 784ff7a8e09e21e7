#pragma once
// The 256-byte parameter block: reading it from the printer, writing it back, and the 16-bit
// sum that guards it (bytes 254 and 255, low byte first, over bytes 0-253).
#include <QString>
#include <array>
#include <cstdint>

class AppContext;

using ParamBlock = std::array<uint8_t, 256>;

inline constexpr int kParamBlockSize = 256;
inline constexpr uint8_t kParamBlockMark = 120;  // byte 0 of every block the printer sends
inline constexpr int kParamChecksumAt = 254;

// Sum of the first `count` bytes, modulo 65536. A count of 0 or less gives 0.
uint16_t Checksum16(const uint8_t *data, int count);

// The request bytes by command set: kind 1 speaks text commands, every other kind binary ones.
QByteArray ParamReadRequest(int protocolKind);
QByteArray ParamWriteRequest(int protocolKind);

// Stores the sum of bytes 0-253 into bytes 254 (low) and 255 (high).
void StampChecksum(ParamBlock &block);
// Mark and stored sum as the printer must send them.
enum class ParamReadFailure { None, OpenPort, WriteData, ReadData, CheckSum };
ParamReadFailure ValidateParamBlock(const ParamBlock &block);

struct ParamReadResult {
  bool ok = false;
  QString status;  // "OK", or the display text of the failure's language key
  ParamReadFailure failure = ParamReadFailure::None;
  int code = 0;  // the link's result code for OpenPort and WriteData failures
};

// Reads the block from the current printer. On success fills `block`; on any failure leaves
// it as it was. Shows no message. The port is closed afterwards unless it could not be opened.
ParamReadResult ReadParamBlock(AppContext &ctx, ParamBlock &block);

// Writes a copy of `block` with a fresh checksum; the caller's block is not changed. Shows an
// error box only when the port does not open. A block without the mark (never read from a
// printer) is not sent: false, and the port is not touched.
bool WriteParamBlock(AppContext &ctx, const ParamBlock &block);
