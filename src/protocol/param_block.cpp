/*
 * Moves the parameter block between the current printer and memory over the session's port. A read
 * opens the port, sends the request for the printer's command set, waits, gathers bytes into a
 * local buffer, tops up a short answer once, and hands the block over only after the mark and the
 * stored sum check out. A write checks the mark first, stamps the sum into a copy, then sends the
 * request and the block as two separate writes. Once either one has opened the port, each way out
 * closes it.
 */
#include "protocol/param_block.h"

#include "app/app_context.h"
#include "app/services.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kReadTries = 2;
constexpr int kReadPauseMs = 100;
constexpr int kWaitBeforeReadMs = 200;
constexpr int kWaitAfterReadMs = 50;
constexpr int kWaitBeforeBlockMs = 20;

// A port that was already open counts as opened, so the transfer goes ahead and closes it at the
// end.
bool opened(int r) { return r == 0 || r == Session::kAlreadyOpen; }

QString failureKey(ParamReadFailure f) {
  switch (f) {
    case ParamReadFailure::OpenPort: return QStringLiteral("_Err_OpenPort");
    case ParamReadFailure::WriteData: return QStringLiteral("_Err_WriteData");
    case ParamReadFailure::ReadData: return QStringLiteral("_Err_ReadData");
    case ParamReadFailure::CheckSum: return QStringLiteral("_Err_CheckSum");
    case ParamReadFailure::None: break;
  }
  return {};
}

ParamReadResult failed(const AppContext &ctx, ParamReadFailure f, int code = 0) {
  return {false, ctx.LangText(failureKey(f)), f, code};
}
}  // namespace

uint16_t Checksum16(const uint8_t *data, int count) {
  uint16_t sum = 0;
  // Each addition is cut to 16 bits, so 65535 plus 1 gives 0. The block's own sum stays below
  // that: 254 bytes of 255 make 64770.
  for (int i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + data[i]);
  return sum;
}

QByteArray ParamReadRequest(int protocolKind) {
  // The literal is split because "b" is a hex digit: written together, the escape would swallow it
  // and change the byte.
  return protocolKind == 1 ? QByteArray("ZZZCR\n") : QByteArray("\x12" "b");
}

QByteArray ParamWriteRequest(int protocolKind) {
  return protocolKind == 1 ? QByteArray("ZZZCW ") : QByteArray("\x12" "c");
}

void StampChecksum(ParamBlock &block) {
  const uint16_t sum = Checksum16(block.data(), kParamChecksumAt);
  // A sum of 0x1234 puts 0x34 into byte 254 and 0x12 into byte 255. Both lie outside the summed
  // range, so stamping again gives the same bytes.
  block[kParamChecksumAt] = static_cast<uint8_t>(sum & 0xFF);
  block[kParamChecksumAt + 1] = static_cast<uint8_t>(sum >> 8);
}

ParamReadFailure ValidateParamBlock(const ParamBlock &block) {
  // The mark goes first: a block with both faults reports the read failure.
  if (block[0] != kParamBlockMark) return ParamReadFailure::ReadData;
  const uint16_t sum = Checksum16(block.data(), kParamChecksumAt);
  if (block[kParamChecksumAt] != (sum & 0xFF) || block[kParamChecksumAt + 1] != (sum >> 8))
    return ParamReadFailure::CheckSum;
  return ParamReadFailure::None;
}

ParamReadResult ReadParamBlock(AppContext &ctx, ParamBlock &block) {
  Session &session = ctx.session;
  const int openResult = session.PortOpen(ctx.current.PortString);
  // Nothing was opened, so nothing is closed.
  if (!opened(openResult)) return failed(ctx, ParamReadFailure::OpenPort, openResult);

  // Zero-filled, so bytes that did not arrive read as 0. The test for a missing rest depends on
  // this, and a silent printer fails the mark check.
  ParamBlock buffer{};
  const int writeResult = session.PortWrite(ParamReadRequest(ctx.current.ProtocolKind));
  if (writeResult != 0) {
    session.PortClose();
    return failed(ctx, ParamReadFailure::WriteData, writeResult);
  }
  ctx.clock().sleep(kWaitBeforeReadMs);

  int n = 0;
  session.PortReadRepeated(buffer.data(), kParamBlockSize, &n, kReadPauseMs, kReadTries);
  // The count becomes an offset and a size below, so it must stay within the buffer.
  n = std::clamp(n, 0, kParamBlockSize);
  ctx.clock().sleep(kWaitAfterReadMs);

  // A short block whose sum bytes are still empty gets one read for the missing rest.
  if (buffer[254] == 0 && buffer[255] == 0 && n != kParamBlockSize) {
    ParamBlock rest{};
    // With 200 bytes received, 56 are missing and go to positions 200 to 255.
    const int missing = kParamBlockSize - n;
    int m = 0;
    session.PortReadRepeated(rest.data(), missing, &m, kReadPauseMs, kReadTries);
    m = std::clamp(m, 0, missing);
    std::memcpy(buffer.data() + n, rest.data(), static_cast<size_t>(m));
  }

  const ParamReadFailure f = ValidateParamBlock(buffer);
  session.PortClose();
  if (f != ParamReadFailure::None) return failed(ctx, f);
  block = buffer;
  return {true, QStringLiteral("OK"), ParamReadFailure::None, 0};
}

bool WriteParamBlock(AppContext &ctx, const ParamBlock &block) {
  // Only a block that came from the printer goes back: a zeroed or foreign block would
  // overwrite every setting the printer holds.
  if (block[0] != kParamBlockMark) return false;
  ParamBlock copy = block;
  Session &session = ctx.session;
  const int openResult = session.PortOpen(ctx.current.PortString);
  if (!opened(openResult)) {
    // Code first, then the text: this box reads the other way round from the usual code errors.
    ctx.ShowError(QString::number(openResult) + ":" + ctx.LangText("_Err_OpenPort"));
    return false;
  }
  StampChecksum(copy);
  if (session.PortWrite(ParamWriteRequest(ctx.current.ProtocolKind)) != 0) {
    session.PortClose();
    return false;
  }
  ctx.clock().sleep(kWaitBeforeBlockMs);
  const bool ok = session.PortWrite(copy.data(), kParamBlockSize) == 0;
  session.PortClose();
  return ok;
}
