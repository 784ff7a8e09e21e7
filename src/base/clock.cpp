#include "base/clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

void SteadyClock::sleep(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SteadyClock::sleep(int ms, const std::atomic<bool> &cancel) {
  using namespace std::chrono;
  const auto end = steady_clock::now() + milliseconds(std::max(ms, 0));
  // Slices short enough that a cancel is seen at once, long enough to cost nothing.
  while (!cancel.load()) {
    const auto now = steady_clock::now();
    if (now >= end) return;
    std::this_thread::sleep_for(std::min<steady_clock::duration>(end - now, milliseconds(10)));
  }
}
