#pragma once
// Virtual printers on several loopback addresses (127.0.0.0/8 only), all on one port, and
// addresses of that port whose accept queue is full: a small network to search. The port is the
// first printer's; where another program has it on one of the other addresses, another is tried.
#include "bench_support.h"
#include "support/live_printer.h"

#include <QString>
#include <memory>
#include <vector>

class LoopbackPrinters {
 public:
  struct Printer {
    const char *host;
    const char *profile;
    const char *serial;
  };
  // False when no port could be had on every address.
  bool start(const std::vector<Printer> &printers, const std::vector<const char *> &fullQueues) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      sims.clear();
      full.clear();
      int candidate = 0;
      bool bound = true;
      for (const Printer &p : printers) {
        sims.push_back(std::make_unique<LivePrinter>(LivePrinter::ProfileOf(p.profile, p.serial)));
        if (!sims.back()->tryStart(candidate, p.host)) {
          bound = false;
          break;
        }
        candidate = sims.back()->port();
      }
      for (const char *host : fullQueues) {
        if (!bound) break;
        full.push_back(std::make_unique<bench::DeadPort>(host, candidate));
        bound = full.back()->port() == candidate;
      }
      if (bound) {
        port = candidate;
        return true;
      }
    }
    return false;
  }
  // The port string of the printer at `host`.
  QString net(const char *host) const { return LoopbackNet(port, host); }

  std::vector<std::unique_ptr<LivePrinter>> sims;  // in the order given
  std::vector<std::unique_ptr<bench::DeadPort>> full;
  int port = 0;
};
