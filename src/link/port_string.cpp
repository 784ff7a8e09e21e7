#include "link/port_string.h"

#include <algorithm>
#include <QRegularExpression>

#include <optional>
#include <utility>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

namespace portio {

namespace {
constexpr int kDefaultNetPort = 9100;
constexpr int kFactoryBaud = 9600;
const QString kNoPort = QStringLiteral("Invalid");  // what the builder gives for a kind it does not know

// "COMn" → /dev/ttyS(n-1), "LPTn" → /dev/lp(n-1); a bare name lives in /dev; a path is kept.
QString devicePath(const QString &name, const QString &prefix, const QString &linuxBase) {
  static const QRegularExpression numbered("^([A-Za-z]+)([0-9]+):?$");
  const auto m = numbered.match(name);
  if (m.hasMatch() && m.captured(1).compare(prefix, Qt::CaseInsensitive) == 0) {
    const int n = m.captured(2).toInt();
    return n >= 1 ? QStringLiteral("/dev/%1%2").arg(linuxBase).arg(n - 1) : QString();
  }
  if (name.startsWith('/')) return name;
  QString bare = name;
  if (bare.endsWith(':')) bare.chop(1);  // as the port list shows it
  if (bare.isEmpty() || bare.contains("..")) return {};
  return "/dev/" + bare;
}

bool isIpv4(const QString &text) {
  in_addr probe{};
  return inet_pton(AF_INET, text.toLatin1().constData(), &probe) == 1;
}

// An IPv6 address as the resolver reads it without a lookup, a zone ("%eth0") included.
bool isIpv6(const QString &text) {
  if (!text.contains(':')) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo *found = nullptr;
  const int rc = getaddrinfo(text.toLatin1().constData(), nullptr, &hints, &found);
  if (found) freeaddrinfo(found);
  return rc == 0;
}

// A host name: labels of letters, digits, '-' and '_', dot-separated; one made of digits and
// dots alone is a mistyped IPv4 address, not a name.
bool isHostName(const QString &text) {
  static const QRegularExpression nameRe(
      "^[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?(\\.[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?)*\\.?$");
  static const QRegularExpression numericRe("^[0-9.]+$");
  return text.size() <= 253 && nameRe.match(text).hasMatch() && !numericRe.match(text).hasMatch();
}

// "a.b.c.d", "name", "[v6]", each with an optional ":port", or a bare IPv6 address: the host
// (without brackets) and the port.
std::optional<std::pair<QString, int>> parseNetAddress(const QString &address) {
  // Visible ASCII only: the address checks below read C strings, which a NUL would cut short.
  if (std::any_of(address.begin(), address.end(), [](QChar c) { return c.unicode() <= 0x20 || c.unicode() >= 0x7F; }))
    return std::nullopt;
  QString host = address;
  QString portText;
  if (address.startsWith('[')) {
    const qsizetype close = address.indexOf(']');
    if (close < 0) return std::nullopt;
    host = address.mid(1, close - 1);
    const QString rest = address.mid(close + 1);
    if (!rest.isEmpty() && !rest.startsWith(':')) return std::nullopt;
    portText = rest.mid(1);
    if (!rest.isEmpty() && portText.isEmpty()) return std::nullopt;
    if (!isIpv6(host)) return std::nullopt;
  } else if (address.count(':') == 1) {
    const qsizetype colon = address.indexOf(':');
    host = address.left(colon);
    portText = address.mid(colon + 1);
    if (portText.isEmpty()) return std::nullopt;
  } else if (address.contains(':')) {
    return isIpv6(address) ? std::optional(std::pair(address, kDefaultNetPort)) : std::nullopt;
  }
  if (!address.startsWith('[') && !isIpv4(host) && !isHostName(host)) return std::nullopt;
  int port = kDefaultNetPort;
  if (!portText.isEmpty()) {
    static const QRegularExpression digits("^[0-9]{1,5}$");
    port = digits.match(portText).hasMatch() ? portText.toInt() : 0;
    if (port < 1 || port > 65535) return std::nullopt;
  }
  return std::pair(host, port);
}

}  // namespace

QString WithoutListColon(QString name) {
  if (name.endsWith(':')) name.chop(1);
  return name;
}

bool isSupportedBaud(int baud) {
  switch (baud) {
    case 1200: case 2400: case 4800: case 9600: case 19200: case 38400: case 57600:
    case 115200: case 230400: case 460800: case 921600:
      return true;
    default:
      return false;
  }
}

PortSpec parsePortString(const QString &portString) {
  PortSpec parsed;
  const QString s = portString.trimmed();
  if (s.isEmpty() || s == kNoPort) return parsed;
  if (s.compare("USB", Qt::CaseInsensitive) == 0 || s.compare("USB:", Qt::CaseInsensitive) == 0) {
    parsed.kind = PortSpec::Usb;
    return parsed;
  }
  if (s.startsWith("USB:", Qt::CaseInsensitive)) {
    parsed.kind = PortSpec::Usb;
    parsed.usbSerial = s.mid(4);
    return parsed;
  }
  if (s.startsWith("USB@", Qt::CaseInsensitive)) {
    // The kernel's name of a USB device: bus, then the hub ports down to it.
    static const QRegularExpression place("^[0-9]+-[0-9]+(\\.[0-9]+)*$");
    if (!place.match(s.mid(4)).hasMatch()) return parsed;
    parsed.kind = PortSpec::Usb;
    parsed.usbBusPlace = s.mid(4);
    return parsed;
  }
  if (s.startsWith("NET,", Qt::CaseInsensitive)) {
    const auto address = parseNetAddress(s.mid(4).trimmed());
    if (!address) return parsed;
    parsed.kind = PortSpec::Net;
    parsed.host = address->first;
    parsed.port = address->second;
    return parsed;
  }
  const int comma = s.indexOf(',');
  if (comma >= 0) {
    static const QRegularExpression baudRe("^BAUDRATE_([0-9]+)$", QRegularExpression::CaseInsensitiveOption);
    const auto m = baudRe.match(s.mid(comma + 1).trimmed());
    if (!m.hasMatch()) return parsed;
    parsed.baud = m.captured(1).toInt();
    parsed.device = devicePath(s.left(comma).trimmed(), "COM", "ttyS");
    if (parsed.device.isEmpty() || !isSupportedBaud(parsed.baud)) return parsed;
    parsed.kind = PortSpec::Serial;
    return parsed;
  }
  static const QRegularExpression comRe("^COM[0-9]+:?$", QRegularExpression::CaseInsensitiveOption);
  if (comRe.match(s).hasMatch()) {  // a COM port without a rate: the printers' factory rate
    parsed.device = devicePath(s, "COM", "ttyS");
    parsed.baud = kFactoryBaud;
    if (!parsed.device.isEmpty()) parsed.kind = PortSpec::Serial;
    return parsed;
  }
  parsed.device = devicePath(s, "LPT", "lp");
  if (!parsed.device.isEmpty()) parsed.kind = PortSpec::Parallel;
  return parsed;
}

QString buildPortString(const PortChoice &choice) {
  if (choice.kind == "COM") return WithoutListColon(choice.serialName) + ",BAUDRATE_" + choice.baud;
  if (choice.kind == "LPT") return WithoutListColon(choice.parallelName);
  if (choice.kind == "USB") return choice.usbName.trimmed().isEmpty() ? "USB" : choice.usbName.trimmed();
  if (choice.kind == "NET") return "NET," + choice.address;
  return kNoPort;
}

QString PortDevicePath(const QString &kind, const QString &name) {
  const QString bare = WithoutListColon(name.trimmed());
  if (kind == "COM") return devicePath(bare, "COM", "ttyS");
  if (kind == "LPT") return devicePath(bare, "LPT", "lp");
  return {};
}

QString PortKindOf(const QString &portString) {
  switch (parsePortString(portString).kind) {
    case PortSpec::Usb: return "USB";
    case PortSpec::Serial: return "COM";
    case PortSpec::Parallel: return "LPT";
    case PortSpec::Net: return "NET";
    case PortSpec::Invalid: break;
  }
  return {};
}

}  // namespace portio
