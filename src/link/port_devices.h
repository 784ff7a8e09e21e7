#pragma once
// Devices over real transports, chosen by the port string (see link/transport.h and
// docs/wire-formats.md for the transports, result codes and the commands we chose).
#include "link/device.h"
#include "link/transport.h"

class PortDeviceFactory : public DeviceFactory {
 public:
  explicit PortDeviceFactory(portio::LinkSettings settings = {}) : settings_(std::move(settings)) {}
  // Devices take a copy of the settings when they are created.
  int create(SdkKind kind, const QString &model, std::unique_ptr<PrinterDevice> *out) override;

  const portio::LinkSettings &settings() const { return settings_; }
  // Where "USB" looks for lp* devices (tests point it at a folder of links to pseudo-terminals).
  void setUsbFolder(const QString &folder) { settings_.usbFolder = folder; }
  // How long a printer may take to start answering (capped at portio::kMaxReadTimeoutMs).
  void setReadTimeoutMs(int ms);
  void setConnectTimeoutMs(int ms) { settings_.connectTimeoutMs = ms; }
  void setWriteTimeoutMs(int ms) { settings_.writeTimeoutMs = ms; }
  void setQuietGapFloorMs(int ms) { settings_.quietGapFloorMs = ms; }
  void setCommandLimits(const CommandLimits &limits) override { settings_.limits = limits; }

 private:
  portio::LinkSettings settings_;
};

namespace portio {
// The command of our serial-number query, and the TSPL language's own self-test command: it
// starts the printer's self-test printout and gets no answer.
inline constexpr char kSerialCommand[] = "ZZZGETSN\r\n";
inline constexpr char kSelfTestCommand[] = "SELFTEST\r\n";
}  // namespace portio
