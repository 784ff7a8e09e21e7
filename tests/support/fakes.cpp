/*
 * Stands in for the printer connection, clock and app folder in tests. A FakeDevice logs its calls
 * in the factory's events and answers from the factory's queue of replies; takeReply works out
 * what a read gets in counted milliseconds, without waiting. TestContext hands an AppContext these
 * fakes, or real devices and a clock that really sleeps.
 */
#include "support/fakes.h"

#include "link/link_codes.h"
#include "link/port_devices.h"
#include "ops/printer_functions.h"
#include "link/port_string.h"
#include "support/source_tree.h"

#include <chrono>
#include <thread>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <cstring>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <optional>

namespace {
struct Taken {
  int count = 0;
  int result = 0;
  int droppedAfterEnd = 0;  // bytes of the reply after its end byte
};

// What one read of the coming replies receives by its deadline: the bytes on the line, then
// one reply, piece by piece while they arrive in time. With an end byte, the read ends after it
// and the rest of that reply is dropped, and a piece later than the quiet gap ends it too.
// Whatever is left of a piece beyond the capacity stays on the line.
Taken takeReply(std::deque<FakeReply> &line, uint8_t *buffer, int capacity, int deadlineMs,
                std::optional<uint8_t> endByte, int gapMs) {
  Taken taken;
  int now = 0;
  bool tookReply = false;
  while (taken.count < capacity && !line.empty()) {
    FakeReply &r = line.front();
    if (!r.onLine && !r.continued && tookReply) break;  // the next reply is for a later read
    const int arrival = now + r.afterMs;
    // The quiet gap counts only once a byte has come. With a deadline of 500, a gap of 50 and
    // pieces after 10 and 80 ms, the second would arrive at 90, past 60, so 30 ms of its delay
    // remain for the next read.
    const int endsAt = (endByte && taken.count > 0) ? std::min(deadlineMs, now + gapMs) : deadlineMs;
    if (arrival > endsAt) {
      r.afterMs = arrival - endsAt;  // it comes that much after this read has given up
      break;
    }
    now = arrival;
    tookReply = tookReply || !r.onLine;
    int n = std::min<int>(capacity - taken.count, static_cast<int>(r.bytes.size()));
    const qsizetype end = endByte ? r.bytes.indexOf(static_cast<char>(*endByte)) : -1;
    // An end byte beyond the capacity does not count yet: with room for 4, ABCD and CR give 4
    // bytes, and the CR stays on the line.
    const bool ended = end >= 0 && end < n;
    if (ended) n = static_cast<int>(end) + 1;
    std::memcpy(buffer + taken.count, r.bytes.constData(), static_cast<size_t>(n));
    taken.count += n;
    taken.result = r.result;
    if (ended) {
      taken.droppedAfterEnd += static_cast<int>(r.bytes.size()) - n;
      line.pop_front();
      // The later pieces of the same reply go too, however late they were due; bytes on the line
      // or a new reply stay.
      while (!line.empty() && line.front().continued && !line.front().onLine) {
        taken.droppedAfterEnd += static_cast<int>(line.front().bytes.size());
        line.pop_front();
      }
      break;
    }
    if (n < r.bytes.size()) {
      r.bytes.remove(0, n);
      // From here on the rest counts as already received: the next read gets it at once, and a
      // write before that discards it as stray.
      r.onLine = true;
      r.afterMs = 0;
      break;
    }
    line.pop_front();
    // A failing result ends the read, so a later entry cannot overwrite it. r is gone after
    // pop_front, hence the copy.
    if (taken.result != 0) break;
  }
  return taken;
}
}  // namespace

// 10 bytes in pieces of 4 become 4, 4 and 2; the first is due at once, the others gapMs after the
// one before. pieceBytes must be above zero or the loop would not advance.
void FakeDeviceFactory::replyInPieces(const QByteArray &bytes, int pieceBytes, int gapMs) {
  for (qsizetype at = 0; at < bytes.size(); at += pieceBytes)
    replies.push_back({bytes.mid(at, pieceBytes), 0, at == 0 ? 0 : gapMs, at > 0});
}

// Goes behind bytes already on the line but ahead of waiting replies, so the next read meets it
// before them.
void FakeDeviceFactory::arrive(const QByteArray &bytes) {
  auto at = replies.begin();
  while (at != replies.end() && at->onLine) ++at;
  replies.insert(at, {bytes, 0, 0, false, true});
}

int FakeDevice::open(const QString &portString) {
  factory_->events.push_back({kind_, "open", portString, {}});
  const portio::PortSpec parsed = portio::parsePortString(portString);
  baud_ = parsed.kind == portio::PortSpec::Serial ? parsed.baud : 0;
  const int r = factory_->takeOpenResult();
  if (r == 0) factory_->openState[static_cast<int>(kind_)] = true;
  return r;
}

int FakeDevice::close() {
  factory_->events.push_back({kind_, "close", {}, {}});
  factory_->openState[static_cast<int>(kind_)] = false;
  return 0;
}

// Stray bytes are dropped and counted before onWrite runs; the other way round, bytes that onWrite
// puts on the line would be lost as well.
int FakeDevice::write(const uint8_t *data, int count) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), count);
  factory_->events.push_back({kind_, "write", {}, bytes});
  while (!factory_->replies.empty() && factory_->replies.front().onLine) {
    stray_.beforeRequest += static_cast<int>(factory_->replies.front().bytes.size());
    factory_->replies.pop_front();
  }
  if (factory_->onWrite) factory_->onWrite(*factory_, bytes);
  return factory_->takeWriteResult();
}

int FakeDevice::read(uint8_t *buffer, int capacity, int *received) {
  *received = 0;
  factory_->events.push_back({kind_, "read", QString::number(capacity), {}});
  const Taken t = takeReply(factory_->replies, buffer, capacity,
                            portio::readDeadlineMs(factory_->settings, capacity, baud_), std::nullopt, 0);
  *received = t.count;
  return t.result;
}

// Getting nothing is kTimeout here, unless no bytes were asked for, while read returns 0 and shows
// it only in *received. A partial reply without its end byte still counts as kOk.
int FakeDevice::readUntil(uint8_t *buffer, int capacity, uint8_t endByte, int *received) {
  *received = 0;
  factory_->events.push_back({kind_, "readUntil", QString::number(capacity), {}});
  const Taken t = takeReply(factory_->replies, buffer, capacity, portio::readDeadlineMs(factory_->settings, capacity, baud_),
                            endByte, portio::quietGapMs(factory_->settings, baud_));
  *received = t.count;
  stray_.afterReply += t.droppedAfterEnd;
  if (t.result != 0) return t.result;
  return t.count > 0 || capacity == 0 ? portio::kOk : portio::kTimeout;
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

// The services are pointers to this object's own members, so ctx must not outlive it. liveDevices
// is created before its pointer is taken. Only the clock and the devices differ between the two
// modes.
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

// A random name keeps test runs apart. The copied printer list is removed so that a test starts
// without one, and the files are made writable because copying keeps the permissions of a
// read-only source.
TempAppFolder::TempAppFolder() {
  path_ = QDir::tempPath() + "/labeltool-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + "/";
  copyTree(testsupport::DataFiles(), path_ + "files");
  copyTree(testsupport::SourceTree() + "/data/icons", path_ + "icons");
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

// Matches section and key without regard to case and replaces the first match only; a key not
// found goes right below the section header, which is added when absent. Splitting at LF leaves
// the CR on each line of a CRLF file, so new lines get one too.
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

// Port 0 lets the system pick a free port, which getsockname reads back. The socket never listens
// and is closed again, so a connection there should be refused. A result of 0 means no port could
// be had.
int ClosedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0;
  if (fd >= 0) ::close(fd);
  return bound ? ntohs(addr.sin_port) : 0;
}
