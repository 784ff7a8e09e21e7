#include "link/transport.h"

#include "link/attached_devices.h"
#include "link/link_codes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace portio {

namespace {
using SteadyClock = std::chrono::steady_clock;

constexpr int kBitsPerCharacter = 10;  // start bit, 8 data bits, stop bit
constexpr int kQuietGapCharacters = 10;
// A device file that reports "readable" but gives no bytes is asked again after this pause
// rather than in a busy loop.
constexpr int kIdleDeviceRetryMs = 10;
// Draining stale input stops after this much, so a line that never goes quiet cannot hold a write.
constexpr int kMaxDrainBytes = 1 << 20;

int errnoToOpenCode(int e) {
  switch (e) {
    case ENOENT: case ENODEV: case ENXIO: case ENOTDIR: return kNoSuchDevice;
    case EACCES: case EPERM: return kPermissionDenied;
    case EBUSY: return kDeviceBusy;
    default: return kOpenFailed;
  }
}

speed_t speedFor(int baud) {
  switch (baud) {
    case 1200: return B1200;     case 2400: return B2400;     case 4800: return B4800;
    case 9600: return B9600;     case 19200: return B19200;   case 38400: return B38400;
    case 57600: return B57600;   case 115200: return B115200; case 230400: return B230400;
    case 460800: return B460800; case 921600: return B921600;
    default: return 0;
  }
}

int transferMs(int count, int baud) {
  if (baud <= 0 || count <= 0) return 0;
  const long long bits = static_cast<long long>(count) * kBitsPerCharacter * 1000;
  return static_cast<int>((bits + baud - 1) / baud);
}

int remainingMs(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}
}  // namespace

LinkSettings LinkSettings::fromEnvironment() {
  LinkSettings settings;
  const auto take = [](const char *variable, QString *into) {
    const QByteArray folder = qgetenv(variable);
    if (!folder.isEmpty()) *into = QString::fromLocal8Bit(folder);
  };
  take("LABELTOOL_USB_FOLDER", &settings.usbFolder);
  take("LABELTOOL_SYSFS", &settings.sysfsFolder);
  take("LABELTOOL_SERIAL_BY_ID_FOLDER", &settings.serialByIdFolder);
  return settings;
}

int readDeadlineMs(const LinkSettings &settings, int count, int baud) {
  return std::clamp(settings.readTimeoutMs, 0, kMaxReadTimeoutMs) + transferMs(count, baud);
}

int quietGapMs(const LinkSettings &settings, int baud) {
  return std::max(settings.quietGapFloorMs, transferMs(kQuietGapCharacters, baud));
}

QString firstUsbPrinter(const QString &folder) {
  const QDir dir(folder);
  static const QRegularExpression lpRe("^lp([0-9]+)$");
  int best = -1;
  QString bestName;
  for (const QString &name : dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
    const auto m = lpRe.match(name);
    if (!m.hasMatch()) continue;
    const int n = m.captured(1).toInt();
    if (best < 0 || n < best) {
      best = n;
      bestName = name;
    }
  }
  return best < 0 ? QString() : dir.filePath(bestName);
}

int Transport::open(const PortSpec &parsed) {
  if (isOpen()) return kAlreadyOpen;
  switch (parsed.kind) {
    case PortSpec::Net: return openTcp(parsed);
    case PortSpec::Serial: return openFile(parsed.device, true, parsed.baud);
    case PortSpec::Parallel: return openFile(parsed.device, false, 0);
    case PortSpec::Usb: {
      QString path;
      const int found = FindUsbPrinter(parsed, settings_, &path);
      return found != kOk ? found : openFile(path, false, 0);
    }
    case PortSpec::Invalid: break;
  }
  return kBadPortString;
}

namespace {
// A finished or abandoned host-name lookup: the thread that runs it and the caller that may
// stop waiting for it share it, so whichever leaves last frees the result.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  int result = EAI_AGAIN;
  addrinfo *found = nullptr;
  ~Lookup() {
    if (found) freeaddrinfo(found);
  }
};

// The addresses of `host`; a name is looked up on a thread of its own so that the wait ends at
// `until` whatever the resolver does. kHostNotFound or kTimeout when nothing came.
int resolve(const QString &host, int port, SteadyClock::time_point until, std::shared_ptr<Lookup> *out) {
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, name = host.toLatin1(), service = QByteArray::number(port)] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const int rc = getaddrinfo(name.constData(), service.constData(), &hints, &found);
    std::lock_guard lock(lookup->mutex);
    lookup->result = rc;
    lookup->found = found;
    lookup->finished = true;
    lookup->done.notify_all();
  }).detach();
  std::unique_lock lock(lookup->mutex);
  if (!lookup->done.wait_until(lock, until, [&] { return lookup->finished; })) return kTimeout;
  if (lookup->result != 0 || !lookup->found) return kHostNotFound;
  *out = lookup;
  return kOk;
}

int connectCode(int err) {
  switch (err) {
    case ECONNREFUSED: return kConnectionRefused;
    case ENETUNREACH: case EHOSTUNREACH: case EADDRNOTAVAIL: return kHostUnreachable;
    case ETIMEDOUT: return kTimeout;
    case EACCES: case EPERM: return kPermissionDenied;
    default: return kOpenFailed;
  }
}
}  // namespace

int Transport::openTcp(const PortSpec &parsed) {
  const auto until = capped(SteadyClock::now() + std::chrono::milliseconds(settings_.connectTimeoutMs));
  std::shared_ptr<Lookup> lookup;
  if (const int found = resolve(parsed.host, parsed.port, until, &lookup); found != kOk) return found;
  // Each address in the resolver's order, in the time that is left.
  int code = kOpenFailed;
  for (const addrinfo *a = lookup->found; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) continue;
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    int err = rc == 0 ? 0 : errno;
    if (err == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      rc = ::poll(&p, 1, remainingMs(until));
      if (rc == 0) {
        ::close(fd);
        return kTimeout;
      }
      socklen_t len = sizeof err;
      if (rc < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno ? errno : EIO;
    }
    if (err != 0) {
      ::close(fd);
      code = connectCode(err);
      continue;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // commands are small and answered
    fd_ = fd;
    socket_ = true;
    baud_ = 0;
    line_ = a->ai_family == AF_INET6 ? QString("[%1]:%2").arg(parsed.host).arg(parsed.port)
                                     : QString("%1:%2").arg(parsed.host).arg(parsed.port);
    return kOk;
  }
  return code;
}

SteadyClock::time_point Transport::capped(SteadyClock::time_point wanted) const {
  return settings_.limits.deadline ? std::min(wanted, *settings_.limits.deadline) : wanted;
}

int Transport::cappedMs(int wantedMs) const {
  return settings_.limits.deadline ? std::min(wantedMs, remainingMs(*settings_.limits.deadline)) : wantedMs;
}

ssize_t Transport::sendBytes(const uint8_t *data, int count) {
  const ssize_t n = socket_ ? ::send(fd_, data, static_cast<size_t>(count), MSG_NOSIGNAL)
                            : ::write(fd_, data, static_cast<size_t>(count));
  if (n > 0 && settings_.limits.trace) settings_.limits.trace->bytes(line_, true, data, static_cast<int>(n));
  return n;
}

ssize_t Transport::receiveBytes(uint8_t *buffer, int capacity, bool dontWait) {
  const ssize_t n = socket_ ? ::recv(fd_, buffer, static_cast<size_t>(capacity), dontWait ? MSG_DONTWAIT : 0)
                            : ::read(fd_, buffer, static_cast<size_t>(capacity));
  if (n > 0 && settings_.limits.trace) settings_.limits.trace->bytes(line_, false, buffer, static_cast<int>(n));
  return n;
}

int Transport::openFile(const QString &path, bool serial, int baud) {
  const QByteArray name = QFile::encodeName(path);
  // Only a character device is a port: a regular file, a folder or a FIFO named by mistake is
  // never opened for writing. Links are followed (a link to a device is fine).
  struct stat st{};
  if (::stat(name.constData(), &st) != 0) return errnoToOpenCode(errno);
  if (!S_ISCHR(st.st_mode)) return kNotADevice;
  const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errnoToOpenCode(errno);
  auto fail = [&](int code) {
    ::close(fd);
    return code;
  };
  // The path may have been replaced between the look and the open.
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return fail(kNotADevice);
  // The lock comes before any change to the line: a second opener must not touch the settings
  // or flush away the first one's reply. flock belongs to this open file, so it also keeps out
  // a second object of this process; TIOCEXCL makes the kernel refuse further opens of a terminal.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno == EWOULDBLOCK ? kDeviceBusy : kOpenFailed);
  const bool terminal = ::isatty(fd) == 1;
  if (terminal && ::ioctl(fd, TIOCEXCL) != 0) return fail(kOpenFailed);
  auto failTerminal = [&](int code) {
    if (terminal) ::ioctl(fd, TIOCNXCL);  // the flag outlives this descriptor while others hold the terminal
    return fail(code);
  };
  if (serial) {
    termios tio{};
    if (!terminal || ::tcgetattr(fd, &tio) != 0) return failTerminal(kOpenFailed);  // cannot be a serial port
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;  // 8N1, no flow control
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speedFor(baud));
    ::cfsetospeed(&tio, speedFor(baud));
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) return failTerminal(kOpenFailed);
    // Raise DTR/RTS; a pseudo-terminal refuses the ioctl, which does not matter.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);
    ::tcflush(fd, TCIOFLUSH);  // drop what an earlier user left on the line
  }
  fd_ = fd;
  socket_ = false;
  line_ = path;
  exclusiveTerminal_ = terminal;
  baud_ = serial ? baud : 0;
  if (serial) {
    // An earlier user may have left a request whose answer is still on its way (a program ended
    // while it waited): let the line go quiet so that answer cannot answer our first request.
    bool quiet = true;
    settle(quietGapMs(settings_, baud_), settleWindowMs(), &quiet);
    quietBeforeRequest_ = quiet;
    stray_ = {};
  }
  return kOk;
}

void Transport::close() {
  if (fd_ >= 0) {
    if (exclusiveTerminal_) ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // also releases the flock
  }
  fd_ = -1;
  socket_ = false;
  exclusiveTerminal_ = false;
  baud_ = 0;
  unsettled_ = false;
  quietBeforeRequest_ = true;
  stray_ = {};
}

int Transport::drainInput() {
  uint8_t scratch[512];
  int drained = 0;
  while (drained < kMaxDrainBytes) {
    const ssize_t n = receiveBytes(scratch, sizeof scratch, true);
    if (n > 0) {
      drained += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // nothing more for now, or an end or error that the next read reports
  }
  return drained;
}

int Transport::settle(int quietMs, int boundMs, bool *quiet) {
  *quiet = true;
  int dropped = drainInput();
  const auto start = SteadyClock::now();
  const auto bound = capped(start + std::chrono::milliseconds(boundMs));
  auto silentUntil = start + std::chrono::milliseconds(quietMs);
  uint8_t scratch[512];
  for (;;) {
    const auto now = SteadyClock::now();
    if (now >= silentUntil) return dropped;
    if (now >= bound) {
      *quiet = false;  // still talking when the time was up
      return dropped;
    }
    int got = 0;
    const int rc = readSome(scratch, sizeof scratch, remainingMs(std::min(silentUntil, bound)), &got);
    if (rc < 0) return dropped;  // the line failed or closed: nothing more comes from it
    if (rc == 1) {
      dropped += got;
      silentUntil = SteadyClock::now() + std::chrono::milliseconds(quietMs);
    }
  }
}

void Transport::quietCheck() {
  if (!isOpen()) return;
  bool quiet = true;
  int dropped = 0;
  if (unsettled_) {
    dropped = settle(settleWindowMs(), 2 * settleWindowMs(), &quiet);
  } else {
    const int gap = quietGapMs(settings_, baud_);
    dropped = settle(gap, gap, &quiet);
    // Something followed the reply: take in the rest of it too, so the line is left quiet.
    if (dropped > 0) dropped += settle(settleWindowMs(), 2 * settleWindowMs(), &quiet);
  }
  stray_.afterReply += dropped;
  unsettled_ = !quiet;
}

StrayBytes Transport::takeStrayBytes() {
  const StrayBytes seen = stray_;
  stray_ = {};
  return seen;
}

int Transport::write(const uint8_t *data, int count) {
  if (!isOpen()) return kNotOpen;
  if (count < 0 || (count > 0 && !data)) return kBadArgument;
  // Whatever still waits from an earlier exchange (the rest of a reply, an answer that came
  // after its read gave up) belongs to no request of ours: it must not answer this one. After a
  // reply that was cut or late, more of it may still be on its way: wait for the line to go quiet.
  if (unsettled_) {
    bool quiet = true;
    stray_.beforeRequest += settle(settleWindowMs(), 2 * settleWindowMs(), &quiet);
    quietBeforeRequest_ = quiet;
    unsettled_ = !quiet;
  } else {
    stray_.beforeRequest += drainInput();
    quietBeforeRequest_ = true;
  }
  int done = 0;
  while (done < count) {
    const ssize_t n = sendBytes(data + done, count - done);
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      const int rc = ::poll(&p, 1, cappedMs(settings_.writeTimeoutMs));
      if (rc == 0) return kTimeout;
      if (rc < 0 && errno != EINTR) return kWriteFailed;
      continue;
    }
    return (errno == EPIPE || errno == ECONNRESET) ? kConnectionClosed : kWriteFailed;
  }
  return kOk;
}

int Transport::readSome(uint8_t *buffer, int capacity, int waitMs, int *got) {
  *got = 0;
  const auto until = capped(SteadyClock::now() + std::chrono::milliseconds(waitMs));
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int rc = ::poll(&p, 1, remainingMs(until));
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return kReadFailed;
    if (rc == 0) return 0;
    const ssize_t n = receiveBytes(buffer, capacity, false);
    if (n > 0) {
      *got = static_cast<int>(n);
      return 1;
    }
    if (n == 0 && socket_) return kConnectionClosed;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno == ECONNRESET ? kConnectionClosed : kReadFailed;
    if (p.revents & (POLLHUP | POLLERR)) return socket_ ? kConnectionClosed : kReadFailed;
    // Readable but nothing to give (a device file at its end): ask again a little later.
    const int left = remainingMs(until);
    if (left == 0) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kIdleDeviceRetryMs)));
  }
}

int Transport::read(uint8_t *buffer, int capacity, int *received) {
  if (!received) return kBadArgument;
  *received = 0;
  if (!isOpen()) return kNotOpen;
  if (capacity < 0 || (capacity > 0 && !buffer)) return kBadArgument;
  const auto deadline = capped(SteadyClock::now() + std::chrono::milliseconds(readDeadlineMs(settings_, capacity, baud_)));
  int total = 0;
  while (total < capacity) {
    const int left = remainingMs(deadline);
    int got = 0;
    const int rc = readSome(buffer + total, capacity - total, left, &got);
    if (rc < 0) {
      *received = total;
      if (total > 0) stray_.replyBroken = true;  // the line went in the middle of the reply
      return total > 0 ? kOk : rc;  // hand out what arrived; the next read reports the failure
    }
    total += got;
    if (rc == 0 && left == 0) break;
  }
  *received = total;
  return kOk;
}

int Transport::readUntil(uint8_t *buffer, int capacity, uint8_t endByte, int *received) {
  if (!received) return kBadArgument;
  *received = 0;
  if (!isOpen()) return kNotOpen;
  if (capacity < 0 || (capacity > 0 && !buffer)) return kBadArgument;
  if (capacity == 0) return kOk;
  const auto deadline = capped(SteadyClock::now() + std::chrono::milliseconds(readDeadlineMs(settings_, capacity, baud_)));
  const int gap = quietGapMs(settings_, baud_);
  int total = 0;
  uint8_t chunk[512];
  while (total < capacity) {
    const int left = remainingMs(deadline);
    // Before the first byte the whole deadline; after it, a reply may also end with silence.
    const int wait = total == 0 ? left : std::min(left, gap);
    int got = 0;
    const int rc = readSome(chunk, std::min<int>(sizeof chunk, capacity - total), wait, &got);
    if (rc < 0) {
      *received = total;
      unsettled_ = true;
      if (total > 0) stray_.replyBroken = true;  // the line went in the middle of the reply
      return total > 0 ? kOk : rc;
    }
    if (rc == 0) {
      if (total > 0 || left == 0) break;
      continue;
    }
    const auto *end = static_cast<const uint8_t *>(std::memchr(chunk, endByte, static_cast<size_t>(got)));
    const int take = end ? static_cast<int>(end - chunk) + 1 : got;
    std::memcpy(buffer + total, chunk, static_cast<size_t>(take));
    total += take;
    if (end) {
      // The reply is complete; what came after it answers nothing we asked, and says that this
      // reply may not have been the answer either.
      stray_.afterReply += got - take;
      stray_.afterReply += drainInput();
      *received = total;
      return kOk;
    }
  }
  // Ended by silence, the deadline or the capacity: the reply may have been cut, or may still
  // be on its way.
  unsettled_ = true;
  *received = total;
  return total > 0 ? kOk : kTimeout;
}

}  // namespace portio
