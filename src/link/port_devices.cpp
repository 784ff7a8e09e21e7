#include "link/port_devices.h"

namespace {
// Placeholder until the transports land: every open fails.
class UnavailableDevice : public PrinterDevice {
 public:
  int open(const QString &) override { return -1; }
  int close() override { return 0; }
  int write(const uint8_t *, int) override { return -1; }
  int read(uint8_t *, int, int *received) override { *received = 0; return -1; }
  int readUntil(uint8_t *, int, uint8_t, int *received) override { *received = 0; return -1; }
  int getSerial(uint8_t *) override { return -1; }
  int selfTest() override { return -1; }
};
}  // namespace

int PortDeviceFactory::create(SdkKind, const QString &, std::unique_ptr<PrinterDevice> *out) {
  *out = std::make_unique<UnavailableDevice>();
  return 0;
}
