#pragma once
// The transfers' sending loops (storage/transfer_loops.h) over a printer link: what the loops
// write, read and wait goes through the link's session and clock, and a cancel of the link stops
// them before the next packet.
#include "base/outcome.h"
#include "storage/transfer_loops.h"

class PrinterLink;

namespace ops {

class SessionPacketLink : public storage::PacketLink {
 public:
  explicit SessionPacketLink(PrinterLink &link) : link_(link) {}
  int write(const QByteArray &bytes) override;
  int readRepeated(int count, int pauseMs, int tries, QByteArray *out) override;
  int read(int count, QByteArray *out) override;
  void sleep(int ms) override;
  bool cancelled() override;

 private:
  PrinterLink &link_;
};

// A loop's outcome as a result: Done, a cancel, or the failure with its key and code (a refused
// packet or status is the printer refusing; the rest did not get through).
Status TransferStatus(const storage::TransferOutcome &outcome);

}  // namespace ops
