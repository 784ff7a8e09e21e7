/*
 * Sweeps a range of network addresses while a pool of threads asks each address that answered what
 * kind of printer it is. The sweep's callback puts addresses on a queue; the askers take them off,
 * identify the printer over a session of their own and add the result to a list, which is sorted
 * by address once the threads have ended. One mutex guards the queue, the list and the two flags
 * while the threads run. Identification is a fixed sequence on one open port: probe, language
 * variable, serial number, probe again, close.
 */
#include "ops/discovery.h"

#include "diag/printer_info.h"
#include "link/printer_link.h"
#include "link/session.h"
#include "ops/printer_functions.h"
#include "printer/variable_lines.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// The probe's answer counts only when it names a command set: a device that echoes or streams
// bytes must not pass for a printer.
bool namedCommandSet(const std::optional<CommandSet> &set) {
  return set == CommandSet::Esc || set == CommandSet::Tspl || set == CommandSet::Cpcl || set == CommandSet::Zpl;
}

// The serial number of a printer that answered the probe, when its reply stands.
QString AskSerialQuery(PrinterLink &link) {
  Session &session = link.session();
  std::array<uint8_t, diag::kSerialBufferSize> buffer{};
  // Both checks must pass, else the serial is empty: the call has to return 0 and the session has
  // to confirm the reply.
  if (session.PrinterGetSerial(buffer.data()) != 0 || !session.PortConfirmLastReply()) return {};
  return diag::SerialFromSdkBuffer(QByteArray(reinterpret_cast<const char *>(buffer.data()), buffer.size())).trimmed();
}

// The variable "serial_no" of a printer that speaks named variables, when read.
QString AskSerialVariable(PrinterLink &link) {
  VariableQuestions questions(link, 1);
  const int serial = questions.ask("serial_no");
  questions.finish();
  return questions.answer(serial).ifRead().value_or(QString()).trimmed();
}
}  // namespace

namespace ops {

Result<PrinterIdentity> IdentifyPrinter(PrinterLink &link) {
  if (link.cancelled()) return CancelledFailure();
  const int open = link.PortOpenWithReport();
  if (open != 0) return OpenFailure(open);
  PrinterIdentity id;
  // The printer's model is not known yet: the probe, not the model lists, decides.
  const std::optional<CommandSet> probed = ProbeCommandSet(link);
  if (namedCommandSet(probed)) id.commandSet = probed;
  // ESC printers know no variable lines; on one of them the line would come out as text.
  if (id.commandSet != CommandSet::Esc && !link.cancelled()) {
    if (const std::optional<CommandSet> language = AskLanguageVariable(link)) {
      id.variableProtocol = true;
      id.commandSet = language;
    }
  }
  if (!link.cancelled()) {
    if (id.variableProtocol) id.serial = AskSerialVariable(link);
    else if (id.commandSet) id.serial = AskSerialQuery(link);
  }
  if (!diag::IsSerialNumberText(id.serial)) id.serial.clear();
  // The probe once more: a printer answers it the same way; a device that streams bytes seldom does.
  if (namedCommandSet(probed) && !link.cancelled() && ProbeCommandSet(link) != probed) id = PrinterIdentity{};
  link.session().PortClose();
  // Checked after the close, so a cancel part way still closes the port and drops the half-filled
  // identity.
  if (link.cancelled()) return CancelledFailure();
  return id;
}

}  // namespace ops

QString NetPortString(uint32_t address, int port) {
  const QString host = portio::AddressText(address);
  return port == 9100 ? "NET," + host : QStringLiteral("NET,%1:%2").arg(host).arg(port);
}

DiscoveryReport DiscoverPrinters(const DiscoveryRequest &request, DeviceFactory &devices, Clock &clock,
                                 const ModelLists &lists, const CancelToken &cancel,
                                 const DiscoveryProgress &progress) {
  using SteadyClock = std::chrono::steady_clock;
  // Taken before the sweep starts, so sweeping and asking share one budget; it is tested only
  // before a printer is asked, and an exchange already begun is not cut by it.
  const auto end = SteadyClock::now() + std::chrono::milliseconds(request.limits.totalMs);
  DiscoveryReport report;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<uint32_t> toAsk;
  bool sweepDone = false;
  bool askingCut = false;
  std::vector<std::pair<uint32_t, FoundPrinter>> found;

  auto ask = [&](uint32_t address) {
    FoundPrinter printer;
    printer.portString = NetPortString(address, request.port);
    if (cancel.cancelled()) {
      printer.failure = CancelledFailure();
    } else if (SteadyClock::now() >= end) {
      printer.failure = ReadFailure().withDetail("time limit");
      // This lock ends with the branch; std::mutex is not recursive, so holding it into the second
      // lock below would deadlock.
      std::lock_guard lock(mutex);
      askingCut = true;
    } else {
      CurrentPrinter target;
      target.SdkModel = request.sdkModel;
      target.PortString = printer.portString;
      Session session(devices, clock);
      PrinterLink link(session, clock, lists, target, cancel);
      const Status created = ops::CreatePrinterObject(link);
      const Result<PrinterIdentity> asked = created.ok() ? ops::IdentifyPrinter(link) : Result<PrinterIdentity>(created.failure());
      if (asked.ok()) printer.identity = asked.value();
      else printer.failure = asked.failure();
    }
    // Runs on an asker's thread without the mutex, so calls can overlap. A cancelled printer is
    // not announced but still enters the list.
    if (progress.found && !(printer.failure && printer.failure->cause == Failure::Cause::Cancelled)) progress.found(printer);
    std::lock_guard lock(mutex);
    found.emplace_back(address, printer);
  };
  std::vector<std::thread> askers;
  // At least one asker: with identifyAtOnce at 0, max(1, 0) still starts a thread to empty the
  // queue.
  for (int i = 0; i < std::max(1, request.identifyAtOnce); ++i) {
    askers.emplace_back([&] {
      for (;;) {
        uint32_t address = 0;
        {
          std::unique_lock lock(mutex);
          wake.wait(lock, [&] { return !toAsk.empty() || sweepDone; });
          if (toAsk.empty()) return;
          address = toAsk.front();
          toAsk.pop_front();
        }
        ask(address);
      }
    });
  }
  report.sweep = portio::SweepAddresses(
      request.range, request.port, request.limits,
      [&](uint32_t address) {
        std::lock_guard lock(mutex);
        toAsk.push_back(address);
        wake.notify_one();
      },
      progress.swept, &cancel.flag());
  {
    // Without the lock, the flag could change between an asker's test and its sleep; it would miss
    // the wake-up and the join would hang.
    std::lock_guard lock(mutex);
    sweepDone = true;
  }
  wake.notify_all();
  // The threads use this function's locals by reference and write to found; after the join it is
  // read without the lock.
  for (std::thread &t : askers) t.join();
  std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  for (const auto &[address, printer] : found) report.printers << printer;
  report.sweep.timeLimitReached = report.sweep.timeLimitReached || askingCut;
  report.sweep.cancelled = report.sweep.cancelled || cancel.cancelled();
  return report;
}
