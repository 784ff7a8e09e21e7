#include "link/transport.h"

#include "link/link_codes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace portio {

namespace {
constexpr int kMaxReadTimeoutMs = 1000;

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

int remainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}
}  // namespace

LinkSettings &linkSettings() {
  static LinkSettings settings;
  return settings;
}

QString usbFolder() {
  if (!linkSettings().usbFolder.isEmpty()) return linkSettings().usbFolder;
  const QByteArray env = qgetenv("LABELTOOL_USB_FOLDER");
  return env.isEmpty() ? QStringLiteral("/dev/usb") : QString::fromLocal8Bit(env);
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
  pending_.clear();
  switch (parsed.kind) {
    case PortSpec::Net: return openTcp(parsed);
    case PortSpec::Serial: return openFile(parsed.device, true, parsed.baud);
    case PortSpec::Parallel: return openFile(parsed.device, false, 0);
    case PortSpec::Usb: {
      const QString path = firstUsbPrinter(usbFolder());
      return path.isEmpty() ? kNoSuchDevice : openFile(path, false, 0);
    }
    case PortSpec::Invalid: break;
  }
  return kBadPortString;
}

int Transport::openTcp(const PortSpec &parsed) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return kOpenFailed;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(parsed.port));
  inet_pton(AF_INET, parsed.host.toLatin1().constData(), &addr.sin_addr);
  int rc = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
  int err = rc == 0 ? 0 : errno;
  if (err == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    rc = ::poll(&p, 1, linkSettings().connectTimeoutMs);
    if (rc == 0) {
      ::close(fd);
      return kTimeout;
    }
    socklen_t len = sizeof err;
    if (rc < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno ? errno : EIO;
  }
  if (err != 0) {
    ::close(fd);
    switch (err) {
      case ECONNREFUSED: return kConnectionRefused;
      case ENETUNREACH: case EHOSTUNREACH: return kHostUnreachable;
      case ETIMEDOUT: return kTimeout;
      case EACCES: case EPERM: return kPermissionDenied;
      default: return kOpenFailed;
    }
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // commands are small and answered
  fd_ = fd;
  socket_ = true;
  return kOk;
}

int Transport::openFile(const QString &path, bool serial, int baud) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errnoToOpenCode(errno);
  if (serial) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {  // not a terminal: cannot be a serial port
      ::close(fd);
      return kOpenFailed;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;  // 8N1, no flow control
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speedFor(baud));
    ::cfsetospeed(&tio, speedFor(baud));
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
      ::close(fd);
      return kOpenFailed;
    }
    // Raise DTR/RTS; a pseudo-terminal refuses the ioctl, which does not matter.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);
    ::tcflush(fd, TCIOFLUSH);  // drop what an earlier user left on the line
  }
  fd_ = fd;
  socket_ = false;
  return kOk;
}

void Transport::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  socket_ = false;
  pending_.clear();
}

int Transport::write(const uint8_t *data, int count) {
  if (!isOpen()) return kNotOpen;
  if (count < 0 || (count > 0 && !data)) return kBadArgument;
  int done = 0;
  while (done < count) {
    const ssize_t n = socket_ ? ::send(fd_, data + done, static_cast<size_t>(count - done), MSG_NOSIGNAL)
                              : ::write(fd_, data + done, static_cast<size_t>(count - done));
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      const int rc = ::poll(&p, 1, linkSettings().writeTimeoutMs);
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
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int rc = ::poll(&p, 1, waitMs);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return kReadFailed;
    if (rc == 0) return 0;
    const ssize_t n = ::read(fd_, buffer, static_cast<size_t>(capacity));
    if (n > 0) {
      *got = static_cast<int>(n);
      return 1;
    }
    if (n == 0) return socket_ ? kConnectionClosed : 0;  // a device file at its end has nothing for now
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
      if (p.revents & (POLLHUP | POLLERR)) return socket_ ? kConnectionClosed : kReadFailed;
      continue;
    }
    return errno == ECONNRESET ? kConnectionClosed : kReadFailed;
  }
}

int Transport::read(uint8_t *buffer, int capacity, int *received) {
  *received = 0;
  if (!isOpen()) return kNotOpen;
  if (capacity < 0 || (capacity > 0 && !buffer)) return kBadArgument;
  int total = std::min<int>(capacity, static_cast<int>(pending_.size()));
  std::memcpy(buffer, pending_.constData(), static_cast<size_t>(total));
  pending_.remove(0, total);
  const int timeout = std::clamp(linkSettings().readTimeoutMs, 0, kMaxReadTimeoutMs);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  while (total < capacity) {
    // Before the first byte: the rest of the timeout; after it: the quiet gap.
    const int wait = total == 0 ? remainingMs(deadline) : linkSettings().quietGapMs;
    int got = 0;
    const int rc = readSome(buffer + total, capacity - total, wait, &got);
    if (rc < 0) {
      *received = total;
      return total > 0 ? kOk : rc;  // hand out what arrived; the next read reports the failure
    }
    if (rc == 0) break;
    total += got;
  }
  *received = total;
  return kOk;
}

int Transport::readUntil(uint8_t *buffer, int capacity, uint8_t endByte, int *received) {
  *received = 0;
  if (!isOpen()) return kNotOpen;
  if (capacity < 0 || (capacity > 0 && !buffer)) return kBadArgument;
  const int timeout = std::clamp(linkSettings().readTimeoutMs, 0, kMaxReadTimeoutMs);
  int total = 0;
  uint8_t chunk[512];
  for (;;) {
    // Hand out pending bytes up to the end byte or the capacity.
    while (!pending_.isEmpty() && total < capacity) {
      const uint8_t b = static_cast<uint8_t>(pending_.at(0));
      pending_.remove(0, 1);
      buffer[total++] = b;
      if (b == endByte) {
        *received = total;
        return kOk;
      }
    }
    if (total >= capacity) {
      *received = total;
      return kOk;
    }
    int got = 0;
    const int rc = readSome(chunk, static_cast<int>(sizeof chunk), timeout, &got);
    if (rc <= 0) {
      *received = total;
      // A reply may also end with the end of what arrives; only silence is a timeout.
      if (rc == 0) return total > 0 ? kOk : kTimeout;
      return rc;
    }
    pending_.append(reinterpret_cast<const char *>(chunk), got);
  }
}

}  // namespace portio
