/*
 * Creates the folder watch once, as a child object, and passes its signal on.
 */
#include "link/device_ports.h"

#include "link/device_watch.h"

void DevicePorts::watch() {
  if (findChild<DeviceWatch *>()) return;
  auto *watch = new DeviceWatch(settings_, this);
  connect(watch, &DeviceWatch::devicesChanged, this, &PortEnumerator::devicesChanged);
}
