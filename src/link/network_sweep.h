#pragma once
// Finding what answers on a TCP port across a range of IPv4 addresses: a bounded sweep (at
// most so many connections at once, each given up after its own timeout, the whole within a
// time limit) that connects, closes again at once and sends nothing. Asking what answered is
// the caller's (ops/discovery.h).
#include <QList>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace portio {

// Addresses in host byte order, both ends included.
struct AddressRange {
  uint32_t first = 0;
  uint32_t last = 0;
  QString cidr;  // the subnet as the user reads it, "192.168.1.0/24"
  int count() const { return last >= first ? static_cast<int>(last - first + 1) : 0; }
};

// The widest range a sweep takes (a /20).
inline constexpr int kMostSweepAddresses = 4096;

// The host addresses of "a.b.c.d/n": without the subnet's own address and its broadcast
// address, except for /31 and /32. Nothing when the text is no subnet or holds more than
// kMostSweepAddresses addresses.
std::optional<AddressRange> ParseSubnet(const QString &cidr);

// A network interface's IPv4 address, as the system lists it.
struct InterfaceAddress {
  QString name;
  uint32_t address = 0;
  uint32_t netmask = 0;
  bool up = false;
  bool loopback = false;
};
QList<InterfaceAddress> SystemInterfaceAddresses();
// The user's own subnet: that of the first interface that is up and not loopback; a subnet
// wider than a /24 gives the /24 around the address. Nothing without such an interface.
std::optional<AddressRange> OwnSubnet(const QList<InterfaceAddress> &interfaces);

// Dotted text of a host-order address.
QString AddressText(uint32_t address);

struct SweepLimits {
  int concurrency = 64;   // connections under way at once
  int timeoutMs = 500;    // an address that has not answered by then is silent
  int totalMs = 60000;    // the sweep stops starting connections after this
};

struct SweepOutcome {
  int tried = 0;  // addresses whose connection ended (answered, refused or silent)
  int total = 0;
  bool timeLimitReached = false;  // stopped by SweepLimits::totalMs before every address was tried
  bool cancelled = false;
};

// Connects to every address of `range` on `port`. `answered` is called (on the calling thread)
// with each address that accepted, `progress` whenever an address has been tried. `stop`, when
// given, ends the sweep early.
SweepOutcome SweepAddresses(const AddressRange &range, int port, const SweepLimits &limits,
                            const std::function<void(uint32_t address)> &answered,
                            const std::function<void(int tried, int total)> &progress,
                            const std::atomic<bool> *stop = nullptr);

}  // namespace portio
