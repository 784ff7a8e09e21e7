#pragma once
// The port enumerator's device side, without Qt's serial-port listing: the USB printers and
// serial adapters of the link settings' folders, whether a port's device is attached now, and,
// once asked to watch, a notice when devices come or go. labelctl uses it as it is; the windows'
// enumerator adds the system's serial and parallel port names.
#include "link/port_enumerator.h"

class DevicePorts : public PortEnumerator {
 public:
  explicit DevicePorts(const portio::LinkSettings &settings) : settings_(settings) {}
  QStringList ports(const QString &) override { return {}; }
  QList<portio::UsbPrinter> usbPrinters() override { return portio::ListUsbPrinters(settings_); }
  QList<portio::SerialAdapter> serialAdapters() override { return portio::ListSerialAdapters(settings_); }
  portio::DeviceIdentity serialIdentity(const QString &device) override {
    return portio::SerialDeviceIdentity(device, settings_);
  }
  std::optional<bool> attached(const QString &portString) override { return portio::IsAttached(portString, settings_); }

  // From now on devicesChanged follows the device folders.
  void watch();

 protected:
  portio::LinkSettings settings_;
};
