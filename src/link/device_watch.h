#pragma once
// Tells when USB printers or serial adapters come or go: a watch on the device folders of the
// link settings (the USB folder, the by-id folder and the folders above them, which see those
// folders appear and go). A plug is a burst of changes (the device file, then udev's links), so
// one notice follows a moment after the first change.
#include "link/transport.h"

#include <QObject>
#include <QTimer>

class QFileSystemWatcher;

class DeviceWatch : public QObject {
  Q_OBJECT
 public:
  explicit DeviceWatch(const portio::LinkSettings &settings, QObject *parent = nullptr);

  // How long after the first change of a burst the notice comes.
  static constexpr int kSettleMs = 200;

 signals:
  void devicesChanged();

 private:
  void watchFolders();

  QStringList folders_;
  QFileSystemWatcher *watcher_;
  QTimer settle_;
};
