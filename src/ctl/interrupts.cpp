#include "ctl/interrupts.h"

#include <atomic>
#include <csignal>
#include <mutex>
#include <unistd.h>

namespace ctl {

namespace {

// The handler only sets a flag and says so on stderr (both safe in a handler).
std::mutex interruptMutex;
int interruptUsers = 0;
CancelToken interruptToken;
std::atomic<std::atomic<bool> *> interruptFlag{nullptr};
struct sigaction previousInt {}, previousTerm {};

void onInterrupt(int) {
  if (std::atomic<bool> *flag = interruptFlag.load()) flag->store(true);
  static const char kSaid[] = "\nlabelctl: interrupted: stopping once the bytes under way are sent, then closing the port\n";
  [[maybe_unused]] const auto n = ::write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
}

}  // namespace

InterruptCancels::InterruptCancels() {
  std::lock_guard<std::mutex> lock(interruptMutex);
  if (interruptUsers++ > 0) return;
  interruptToken = CancelToken();
  // The token's flag is its own (not const); the handler sets it as cancel() would.
  interruptFlag = const_cast<std::atomic<bool> *>(&interruptToken.flag());
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_RESTART;  // a second interrupt ends the program as usual
  ::sigaction(SIGINT, &action, &previousInt);
  ::sigaction(SIGTERM, &action, &previousTerm);
}

InterruptCancels::~InterruptCancels() {
  std::lock_guard<std::mutex> lock(interruptMutex);
  if (--interruptUsers > 0) return;
  ::sigaction(SIGINT, &previousInt, nullptr);
  ::sigaction(SIGTERM, &previousTerm, nullptr);
  interruptFlag = nullptr;
}

CancelToken InterruptCancels::token() const {
  std::lock_guard<std::mutex> lock(interruptMutex);
  return interruptToken;
}

}  // namespace ctl
