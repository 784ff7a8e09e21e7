/*
 * Runs printer jobs one after another on a single thread. Callers append to the queue under the
 * mutex and signal; the loop takes the front job and runs it with the mutex released, so posting
 * stays possible meanwhile.
 */
#include "link/printer_worker.h"

#include "link/session.h"

// thread_ is declared last, so run() starts only once the session, mutex and queue exist.
PrinterWorker::PrinterWorker(DeviceFactory &devices, Clock &clock)
    : session_(std::make_unique<Session>(devices, clock)), thread_([this] { run(); }) {}

PrinterWorker::~PrinterWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  thread_.join();
  session_.reset();  // closes what the last exchange left open, on this thread, once the worker is gone
}

bool PrinterWorker::post(Job job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void PrinterWorker::runAndWait(Job job) {
  if (onWorkerThread()) {  // already there: a nested wait would never end
    job(*session_);
    return;
  }
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;
  const bool queued = post([&](Session &s) {
    job(s);
    // Still held during the notify: the waiter keeps doneSignal on its stack and could otherwise
    // return and destroy it first.
    std::lock_guard<std::mutex> lock(doneMutex);
    done = true;
    doneSignal.notify_one();
  });
  if (!queued) return;
  std::unique_lock<std::mutex> lock(doneMutex);
  doneSignal.wait(lock, [&] { return done; });
}

void PrinterWorker::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job(*session_);
  }
}
