#include "link/device_watch.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

DeviceWatch::DeviceWatch(const portio::LinkSettings &settings, QObject *parent)
    : QObject(parent), watcher_(new QFileSystemWatcher(this)) {
  // Each folder, and above it the folders that see it appear: /dev/usb is made with the first USB
  // printer, /dev/serial/by-id with the first adapter (and /dev sees ttyUSBn and ttyACMn too).
  const std::pair<QString, int> chains[] = {{settings.usbFolder, 2}, {settings.serialByIdFolder, 3}};
  for (const auto &[folder, levels] : chains) {
    QString path = QDir::cleanPath(folder);
    for (int level = 0; level < levels && !path.isEmpty() && path != "/"; ++level) {
      if (!folders_.contains(path)) folders_ << path;
      path = QFileInfo(path).path();
    }
  }
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, &DeviceWatch::devicesChanged);
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
    watchFolders();  // a folder that appeared is watched from now on
    if (!settle_.isActive()) settle_.start();  // a steady trickle of changes must not hold the notice back
  });
  watchFolders();
}

void DeviceWatch::watchFolders() {
  const QStringList watched = watcher_->directories();
  QStringList missing;
  for (const QString &folder : folders_)
    if (!watched.contains(folder) && QFileInfo(folder).isDir()) missing << folder;
  if (!missing.isEmpty()) watcher_->addPaths(missing);
}
