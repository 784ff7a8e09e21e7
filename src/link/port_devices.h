#pragma once
// Devices over real transports, chosen by the port string (see link/transport.h and
// docs/wire-formats.md for the transports, result codes and the commands we chose).
#include "link/device.h"

class PortDeviceFactory : public DeviceFactory {
 public:
  int create(SdkKind kind, const QString &model, std::unique_ptr<PrinterDevice> *out) override;
  // Where "USB" looks for lp* devices (tests point it at a folder of links to pseudo-terminals).
  static void setUsbFolder(const QString &folder);
  // How long a read waits for the first byte (capped at 1000 ms).
  static void setReadTimeoutMs(int ms);
};

namespace portio {
// The commands of our serial-number and self-test queries, and the self-test's answer.
inline constexpr char kSerialCommand[] = "ZZZGETSN\r\n";
inline constexpr char kSelfTestCommand[] = "ZZZSELFTEST\r\n";
inline constexpr char kSelfTestAnswer[] = "OK";
}  // namespace portio
