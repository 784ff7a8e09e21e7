#pragma once
// Devices over real transports, chosen by the port string.
#include "link/device.h"

class PortDeviceFactory : public DeviceFactory {
 public:
  int create(SdkKind kind, const QString &model, std::unique_ptr<PrinterDevice> *out) override;
};
