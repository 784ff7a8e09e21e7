#include "support/fakes.h"

#include "link/port_devices.h"
#include "ops/printer_functions.h"

#include <chrono>
#include <thread>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <cstring>

int FakeDevice::open(const QString &portString) {
  factory_->events.push_back({kind_, "open", portString, {}});
  const int r = factory_->takeOpenResult();
  if (r == 0) factory_->openState[static_cast<int>(kind_)] = true;
  return r;
}

int FakeDevice::close() {
  factory_->events.push_back({kind_, "close", {}, {}});
  factory_->openState[static_cast<int>(kind_)] = false;
  return 0;
}

int FakeDevice::write(const uint8_t *data, int count) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), count);
  factory_->events.push_back({kind_, "write", {}, bytes});
  if (factory_->onWrite) factory_->onWrite(*factory_, bytes);
  return factory_->takeWriteResult();
}

int FakeDevice::read(uint8_t *buffer, int capacity, int *received) {
  *received = 0;
  factory_->events.push_back({kind_, "read", QString::number(capacity), {}});
  if (factory_->replies.empty()) return 0;
  FakeReply r = factory_->replies.front();
  factory_->replies.pop_front();
  const int n = std::min<int>(capacity, static_cast<int>(r.bytes.size()));
  std::memcpy(buffer, r.bytes.constData(), static_cast<size_t>(n));
  if (n < r.bytes.size()) factory_->replies.push_front({r.bytes.mid(n), r.result});
  *received = n;
  return r.result;
}

int FakeDevice::readUntil(uint8_t *buffer, int capacity, uint8_t, int *received) {
  *received = 0;
  factory_->events.push_back({kind_, "readUntil", QString::number(capacity), {}});
  if (factory_->replies.empty()) return 0;
  FakeReply r = factory_->replies.front();
  factory_->replies.pop_front();
  const int n = std::min<int>(capacity, static_cast<int>(r.bytes.size()));
  std::memcpy(buffer, r.bytes.constData(), static_cast<size_t>(n));
  *received = n;
  return r.result;
}

int FakeDevice::getSerial(uint8_t *buffer32) {
  factory_->events.push_back({kind_, "serial", {}, {}});
  std::memset(buffer32, 0, 32);
  std::memcpy(buffer32, factory_->serial.constData(), static_cast<size_t>(std::min<qsizetype>(32, factory_->serial.size())));
  return 0;
}

int FakeDevice::selfTest() {
  factory_->events.push_back({kind_, "selftest", {}, {}});
  return factory_->selfTestResult;
}

int MakePrinterObject(AppContext &ctx) {
  const Status r = ctx.RunNow<Status>(ctx.current, ops::CreatePrinterObject);
  return r.ok() ? 0 : r.failure().code;
}

void SleepingClock::sleep(int ms) {
  RecordingClock::sleep(ms);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TestContext::TestContext(const QString &appFolder, bool live) {
  Services s;
  s.messages = &messages;
  s.files = &files;
  s.clock = live ? static_cast<Clock *>(&liveClock) : &clock;
  s.programs = &programs;
  s.ports = &ports;
  if (live) liveDevices = std::make_unique<PortDeviceFactory>();
  s.devices = live ? liveDevices.get() : static_cast<DeviceFactory *>(&devices);
  ctx = std::make_unique<AppContext>(appFolder, s);
}

namespace {
void copyTree(const QString &from, const QString &to) {
  QDir().mkpath(to);
  const QDir src(from);
  for (const QFileInfo &fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (fi.isDir())
      copyTree(fi.filePath(), to + "/" + fi.fileName());
    else
      QFile::copy(fi.filePath(), to + "/" + fi.fileName());
  }
}
}  // namespace

TempAppFolder::TempAppFolder() {
  path_ = QDir::tempPath() + "/labeltool-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + "/";
  copyTree(QStringLiteral(LABELTOOL_SOURCE_DIR) + "/data/files", path_ + "files");
  copyTree(QStringLiteral(LABELTOOL_SOURCE_DIR) + "/data/icons", path_ + "icons");
  QFile::remove(path_ + "files/PrinterList.txt");
  for (const QFileInfo &fi : QDir(path_ + "files").entryInfoList(QDir::Files))
    QFile::setPermissions(fi.filePath(), QFile::ReadOwner | QFile::WriteOwner);
}

TempAppFolder::~TempAppFolder() { QDir(path_).removeRecursively(); }

void TempAppFolder::writeFile(const QString &relative, const QByteArray &data) const {
  QFile f(path_ + relative);
  QDir().mkpath(QFileInfo(f).absolutePath());
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(data);
}

void TempAppFolder::setModelList(const QString &key, const QString &value) const {
  QFile f(files() + "PrinterTypeList_Label.ini");
  QByteArray data;
  if (f.open(QIODevice::ReadOnly)) data = f.readAll();
  f.close();
  QList<QByteArray> lines = data.split('\n');
  bool inSection = false, done = false;
  for (int i = 0; i < lines.size() && !done; ++i) {
    const QByteArray t = lines[i].trimmed();
    if (t.startsWith('[')) inSection = t.toLower() == "[parameterset]";
    else if (inSection && QString::fromUtf8(t).section('=', 0, 0).trimmed().toLower() == key.toLower()) {
      lines[i] = key.toUtf8() + "=" + value.toUtf8() + "\r";
      done = true;
    }
  }
  if (!done) {
    if (!data.toLower().contains("[parameterset]")) lines.append("[ParameterSet]\r");
    int at = lines.size();
    for (int i = 0; i < lines.size(); ++i)
      if (lines[i].trimmed().toLower() == "[parameterset]") at = i + 1;
    lines.insert(at, key.toUtf8() + "=" + value.toUtf8() + "\r");
  }
  writeFile("files/PrinterTypeList_Label.ini", lines.join('\n'));
}
