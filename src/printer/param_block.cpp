#include "printer/param_block.h"

#include "link/printer_link.h"
#include "printer/esc.h"
#include "printer/tspl.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kReadTries = 2;
constexpr int kReadPauseMs = 100;
constexpr int kWaitBeforeReadMs = 200;
constexpr int kWaitAfterReadMs = 50;
constexpr int kWaitBeforeBlockMs = 20;

bool opened(int r) { return r == 0 || r == Session::kAlreadyOpen; }

Failure readFailure(const char *key) { return Failure::of(Failure::Cause::BadAnswer, key); }
}  // namespace

uint16_t Checksum16(const uint8_t *data, int count) {
  uint16_t sum = 0;
  for (int i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + data[i]);
  return sum;
}

QByteArray ParamReadRequest(CommandSet set) {
  return set == CommandSet::Tspl ? tspl::kParamRead : esc::kParamRead;
}

QByteArray ParamWriteRequest(CommandSet set) {
  return set == CommandSet::Tspl ? tspl::kParamWrite : esc::kParamWrite;
}

void StampChecksum(ParamBlock &block) {
  const uint16_t sum = Checksum16(block.data(), kParamChecksumAt);
  block[kParamChecksumAt] = static_cast<uint8_t>(sum & 0xFF);
  block[kParamChecksumAt + 1] = static_cast<uint8_t>(sum >> 8);
}

std::optional<Failure> ValidateParamBlock(const ParamBlock &block) {
  // The mark goes first: a block with both faults reports the read failure.
  if (block[0] != kParamBlockMark) return readFailure("_Err_ReadData");
  const uint16_t sum = Checksum16(block.data(), kParamChecksumAt);
  if (block[kParamChecksumAt] != (sum & 0xFF) || block[kParamChecksumAt + 1] != (sum >> 8))
    return readFailure("_Err_CheckSum");
  return std::nullopt;
}

Result<ParamBlock> ReadParamBlock(PrinterLink &link) {
  if (link.cancelled()) return CancelledFailure();
  Session &session = link.session();
  const int openResult = session.PortOpen(link.printer().PortString);
  // Nothing was opened, so nothing is closed.
  if (!opened(openResult)) return OpenFailure(openResult);

  ParamBlock buffer{};
  const int writeResult = session.PortWrite(ParamReadRequest(link.commandSet()));
  if (writeResult != 0) {
    session.PortClose();
    return WriteFailure(writeResult);
  }
  link.wait(kWaitBeforeReadMs);

  int n = 0;
  link.PortReadRepeated(buffer.data(), kParamBlockSize, &n, kReadPauseMs, kReadTries);
  n = std::clamp(n, 0, kParamBlockSize);
  link.wait(kWaitAfterReadMs);

  // A short block whose sum bytes are still empty gets one read for the missing rest.
  if (buffer[254] == 0 && buffer[255] == 0 && n != kParamBlockSize && !link.cancelled()) {
    ParamBlock rest{};
    const int missing = kParamBlockSize - n;
    int m = 0;
    link.PortReadRepeated(rest.data(), missing, &m, kReadPauseMs, kReadTries);
    m = std::clamp(m, 0, missing);
    std::memcpy(buffer.data() + n, rest.data(), static_cast<size_t>(m));
  }
  session.PortClose();
  if (link.cancelled()) return CancelledFailure();

  if (const auto f = ValidateParamBlock(buffer)) {
    // Nothing at all came: the printer did not answer.
    if (n == 0 && f->key == "_Err_ReadData") return ReadFailure();
    return *f;
  }
  return buffer;
}

Status WriteParamBlock(PrinterLink &link, const ParamBlock &block) {
  // Only a block that came from the printer goes back: a zeroed or foreign block would
  // overwrite every setting the printer holds.
  if (block[0] != kParamBlockMark) return Failure::of(Failure::Cause::Invalid, "_Err_ParaSet");
  if (link.cancelled()) return CancelledFailure();
  ParamBlock copy = block;
  Session &session = link.session();
  const int openResult = session.PortOpen(link.printer().PortString);
  if (!opened(openResult))
    return Failure::of(Failure::Cause::Unreachable, "_Err_OpenPort", openResult, Failure::Shape::CodeColonText);
  StampChecksum(copy);
  const int requestResult = session.PortWrite(ParamWriteRequest(link.commandSet()));
  if (requestResult != 0) {
    session.PortClose();
    return WriteFailure(requestResult);
  }
  link.wait(kWaitBeforeBlockMs);
  if (link.cancelled()) {  // the request alone changes nothing: the printer waits for a block
    session.PortClose();
    return CancelledFailure();
  }
  const int blockResult = session.PortWrite(copy.data(), kParamBlockSize);
  session.PortClose();
  if (blockResult != 0) return WriteFailure(blockResult);
  return Done{};
}
