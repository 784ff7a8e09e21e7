// Several printers at once: side by side within the limits, results handed on in the order named.
#include "ctl/cli.h"

#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

// Jobs of varied length on ports A, B, A, C, A, D, two at a time: never more than two running,
// never two on port A together, and each handed on in order as soon as it and those before it are
// done (job 1 only ends once job 0 has been handed on, which must not wait for the rest).
TEST(CtlSideBySide, RunsWithinTheLimitsAndHandsResultsOnInOrderAsTheyAreReady) {
  const QStringList ports = {"A", "B", "A", "C", "A", "D"};
  std::mutex mutex;
  std::condition_variable handedOn;
  int running = 0, mostRunning = 0, mostOnA = 0, onA = 0;
  QList<qsizetype> order;
  bool job1SawJob0 = false;
  auto run = [&](qsizetype i) {
    {
      std::lock_guard lock(mutex);
      mostRunning = std::max(mostRunning, ++running);
      if (ports[i] == "A") mostOnA = std::max(mostOnA, ++onA);
    }
    if (i == 1) {
      std::unique_lock lock(mutex);
      job1SawJob0 = handedOn.wait_for(lock, std::chrono::seconds(5), [&] { return order.contains(0); });
    } else {
      QThread::msleep(static_cast<unsigned long>(10 * (ports.size() - i)));  // later jobs are quicker
    }
    std::lock_guard lock(mutex);
    --running;
    if (ports[i] == "A") --onA;
  };
  auto finished = [&](qsizetype i) {
    std::lock_guard lock(mutex);
    order << i;
    handedOn.notify_all();
  };
  ctl::RunSideBySide(ports, 2, run, finished);
  EXPECT_EQ(order, (QList<qsizetype>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(mostRunning, 2);
  EXPECT_EQ(mostOnA, 1);
  EXPECT_TRUE(job1SawJob0);
}
