// Port strings: any text parses to a port kind whose fields make sense, whatever blanks surround it.
#include "fuzz_support.h"
#include "link/transport.h"

#include <QRegularExpression>
#include <arpa/inet.h>

namespace {
// A device is a path as typed, or a name directly in /dev that cannot climb out of it.
bool deviceMakesSense(const portio::PortSpec &p, const QString &text) {
  if (p.device.isEmpty()) return false;
  if (text.contains(p.device)) return p.device.startsWith('/');
  return p.device.startsWith("/dev/") && !p.device.contains("..");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using portio::PortSpec;
  const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  const PortSpec p = portio::parsePortString(text);
  switch (p.kind) {
    case PortSpec::Net: {
      // An IPv4 or IPv6 address, or a host name of letters, digits, '-', '_' and dots: nothing
      // that could change what the lookup does.
      in_addr v4{};
      in6_addr v6{};
      const QByteArray host = p.host.toLatin1();
      const QByteArray withoutZone = host.contains('%') ? host.left(host.indexOf('%')) : host;  // "fe80::1%eth0"
      const bool address = inet_pton(AF_INET, host.constData(), &v4) == 1 ||
                           inet_pton(AF_INET6, withoutZone.constData(), &v6) == 1;
      static const QRegularExpression name("^[A-Za-z0-9_.-]+$");
      fuzz::check(!p.host.isEmpty() && p.host.size() <= 253 && (address || name.match(p.host).hasMatch()),
                  "a network host is an address or a host name");
      fuzz::check(p.port >= 1 && p.port <= 65535, "a network port is 1 to 65535");
      break;
    }
    case PortSpec::Serial:
      fuzz::check(p.baud > 0, "a serial port has a rate");
      fuzz::check(deviceMakesSense(p, text), "a serial device is a typed path or a name in /dev");
      break;
    case PortSpec::Parallel:
      fuzz::check(deviceMakesSense(p, text), "a parallel device is a typed path or a name in /dev");
      break;
    case PortSpec::Usb:
    case PortSpec::Invalid:
      break;
  }
  const PortSpec padded = portio::parsePortString(" \t" + text + " ");
  fuzz::check(padded.kind == p.kind && padded.device == p.device && padded.baud == p.baud && padded.host == p.host &&
                  padded.port == p.port,
              "blanks around a port string change nothing");
  return 0;
}
