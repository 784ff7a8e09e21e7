#pragma once
// Every fixed wait of a printer exchange goes through a clock, so tests can record the waits
// and return at once.
#include <atomic>

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void sleep(int ms) = 0;
  // A wait that ends early when `cancel` is set. Clocks that do not really wait ignore it.
  virtual void sleep(int ms, const std::atomic<bool> &cancel) {
    (void)cancel;
    sleep(ms);
  }
};

// Really waits, in short slices so that a cancel ends the wait soon.
class SteadyClock : public Clock {
 public:
  void sleep(int ms) override;
  void sleep(int ms, const std::atomic<bool> &cancel) override;
};
