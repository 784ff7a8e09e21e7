#pragma once
// The printer session belongs to one worker thread. Exchanges queue there, so two never overlap,
// and no window ever waits on a port: it hands the exchange over and keeps repainting.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class Clock;
class DeviceFactory;
class Session;

class PrinterWorker {
 public:
  using Job = std::function<void(Session &)>;

  PrinterWorker(DeviceFactory &devices, Clock &clock);
  // Lets the running job end, drops the queued ones and stops the thread.
  ~PrinterWorker();
  PrinterWorker(const PrinterWorker &) = delete;
  PrinterWorker &operator=(const PrinterWorker &) = delete;

  // Runs `job` on the worker thread after every job queued before it. False (and the job never
  // runs) once the worker is stopping.
  bool post(Job job);
  // Runs `job` on the worker and waits for it (for callers without an event loop).
  void runAndWait(Job job);
  // True on the worker thread itself.
  bool onWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void run();

  std::unique_ptr<Session> session_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::thread thread_;
};
