// The subnet a search takes, and the sweep itself on loopback addresses only: listeners that
// answer, addresses where nothing listens (refused at once), and one whose accept queue is full
// (silent until its timeout).
#include "bench_support.h"
#include "link/network_sweep.h"

#include <QSet>
#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

uint32_t address(const char *dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return ntohl(a.s_addr);
}

TEST(Subnet, HostAddressesOfACidrWithinTheLimit) {
  struct Case {
    const char *text;
    bool valid;
    const char *first;
    const char *last;
    const char *cidr;
  };
  const Case cases[] = {
      {"127.0.0.0/27", true, "127.0.0.1", "127.0.0.30", "127.0.0.0/27"},
      {" 127.0.0.77/24 ", true, "127.0.0.1", "127.0.0.254", "127.0.0.0/24"},  // any address of it
      {"127.0.0.5/32", true, "127.0.0.5", "127.0.0.5", "127.0.0.5/32"},
      {"127.0.0.4/31", true, "127.0.0.4", "127.0.0.5", "127.0.0.4/31"},          // no broadcast address
      {"127.0.0.0/20", true, "127.0.0.1", "127.0.15.254", "127.0.0.0/20"},       // the widest taken
      {"127.0.0.0/19", false, "", "", ""},
      {"127.0.0.0", false, "", "", ""},
      {"127.0.0/24", false, "", "", ""},
      {"127.0.0.300/24", false, "", "", ""},
      {"127.0.0.0/33", false, "", "", ""},
      {"printers/24", false, "", "", ""},
  };
  for (const Case &c : cases) {
    const auto range = portio::ParseSubnet(c.text);
    ASSERT_EQ(range.has_value(), c.valid) << c.text;
    if (!range) continue;
    EXPECT_EQ(portio::AddressText(range->first), QString(c.first)) << c.text;
    EXPECT_EQ(portio::AddressText(range->last), QString(c.last)) << c.text;
    EXPECT_EQ(range->cidr, QString(c.cidr)) << c.text;
  }
}

// Interfaces made up here: nothing is asked of the system.
TEST(Subnet, TheUsersOwnIsTheFirstInterfaceUpThatIsNoLoopback) {
  using portio::InterfaceAddress;
  const InterfaceAddress loopback{"lo", address("127.0.0.1"), address("255.0.0.0"), true, true};
  const InterfaceAddress down{"eth1", address("10.1.2.3"), address("255.255.255.0"), false, false};
  const InterfaceAddress wide{"eth0", address("10.20.30.40"), address("255.255.0.0"), true, false};
  const InterfaceAddress narrow{"wlan0", address("10.9.9.70"), address("255.255.255.240"), true, false};
  EXPECT_EQ(portio::OwnSubnet({loopback, down, wide})->cidr, QString("10.20.30.0/24"));  // a /16 gives its /24
  EXPECT_EQ(portio::OwnSubnet({narrow, wide})->cidr, QString("10.9.9.64/28"));
  EXPECT_FALSE(portio::OwnSubnet({loopback, down}).has_value());
}

TEST(Sweep, ListsWhatAcceptsAndGivesUpOnTheSilentAtTheirTimeout) {
  // 127.0.0.8/29: .9 to .14. Two listeners, one full queue, the rest refuse at once.
  bench::DeadPort full("127.0.0.11");
  ASSERT_GT(full.port(), 0);
  const int port = full.port();
  std::vector<int> listeners;
  for (const char *host : {"127.0.0.9", "127.0.0.13"}) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(address(host));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0)
      GTEST_SKIP() << host << ":" << port << " is taken";
    listeners.push_back(fd);
  }
  QSet<QString> answered;
  int lastTried = 0;
  portio::SweepLimits limits;
  limits.concurrency = 2;
  limits.timeoutMs = 300;
  const portio::SweepOutcome outcome = portio::SweepAddresses(
      *portio::ParseSubnet("127.0.0.8/29"), port, limits, [&](uint32_t a) { answered << portio::AddressText(a); },
      [&](int tried, int total) {
        EXPECT_EQ(tried, lastTried + 1);
        EXPECT_EQ(total, 6);
        lastTried = tried;
      });
  EXPECT_EQ(answered, (QSet<QString>{"127.0.0.9", "127.0.0.13"}));
  EXPECT_EQ(outcome.tried, 6);
  EXPECT_EQ(outcome.total, 6);
  EXPECT_FALSE(outcome.timeLimitReached);
  EXPECT_FALSE(outcome.cancelled);

  // The time limit and a stop end a sweep early, and say so.
  limits.concurrency = 1;
  limits.totalMs = 100;
  const auto cut = portio::SweepAddresses(*portio::ParseSubnet("127.0.0.11/32"), port, limits, nullptr, nullptr);
  EXPECT_TRUE(cut.timeLimitReached);
  EXPECT_EQ(cut.tried, 0);
  std::atomic<bool> stop{true};
  const auto stopped = portio::SweepAddresses(*portio::ParseSubnet("127.0.0.8/29"), port, {}, nullptr, nullptr, &stop);
  EXPECT_TRUE(stopped.cancelled);
  for (int fd : listeners) ::close(fd);
}

}  // namespace
