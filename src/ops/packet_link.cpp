#include "ops/packet_link.h"

#include "link/printer_link.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace ops {

int SessionPacketLink::write(const QByteArray &bytes) { return link_.session().PortWrite(bytes); }

int SessionPacketLink::readRepeated(int count, int pauseMs, int tries, QByteArray *out) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max(count, 0)));
  int received = 0;
  // The answer to what already went out is waited for in full even after a cancel: whether the
  // printer took the last packet decides what the cancel leaves behind. The wait is bounded.
  const int r = link_.session().PortReadRepeated(buffer.data(), count, &received, pauseMs, tries);
  received = std::clamp(received, 0, count);
  *out = QByteArray(reinterpret_cast<const char *>(buffer.data()), received);
  return r;
}

int SessionPacketLink::read(int count, QByteArray *out) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max(count, 0)));
  int received = 0;
  const int r = link_.session().PortRead(buffer.data(), count, &received);
  received = std::clamp(received, 0, count);
  *out = QByteArray(reinterpret_cast<const char *>(buffer.data()), received);
  return r;
}

void SessionPacketLink::sleep(int ms) { link_.wait(ms); }

bool SessionPacketLink::cancelled() { return link_.cancelled(); }

qint64 SessionPacketLink::steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Status TransferStatus(const storage::TransferOutcome &outcome) {
  using R = storage::TransferOutcome::Result;
  switch (outcome.result) {
    case R::Done: return Done{};
    case R::Cancelled: return CancelledFailure();
    case R::Failed: break;
  }
  // A status the printer sent is its refusal; a failed write or read means the bytes did not get
  // through; a damaged acknowledgement is an answer we cannot use.
  Failure::Cause cause = Failure::Cause::WriteFailed;
  if (outcome.errorKey == QLatin1String("_Err_CheckSum")) cause = Failure::Cause::BadAnswer;
  else if (outcome.errorKey == QLatin1String("_Err_ReadData")) cause = Failure::Cause::NoAnswer;
  else if (outcome.errorKey.startsWith(QLatin1String("FormGDL_err_"))) cause = Failure::Cause::Refused;
  // The packet went out and its acknowledgement was missing, foreign or refused: the printer did
  // not answer as it should, the line itself worked.
  else if (outcome.sent > outcome.packetIndex) cause = Failure::Cause::NoAnswer;
  Failure f = Failure::of(cause, outcome.errorKey, outcome.code);
  if (outcome.packetIndex >= 0) f.detail = QStringLiteral("packet %1").arg(outcome.packetIndex);
  return f;
}

}  // namespace ops
