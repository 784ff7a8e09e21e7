#include "ctl/transfer_progress.h"

#include "ctl/cli.h"
#include "link/printer_link.h"
#include "ops/transfer.h"
#include "printer/packet_transfer.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace ctl {

QString TransferProgressLine(qint64 sentBytes, qint64 totalBytes, qint64 elapsedMs, int barWidth) {
  const qint64 total = std::max<qint64>(totalBytes, 0);
  const qint64 sent = std::clamp<qint64>(sentBytes, 0, total);
  const int filled = total > 0 ? static_cast<int>(sent * barWidth / total) : barWidth;
  QString line = "[" + QString(filled, '#') + QString(barWidth - filled, '-') + "]";
  line += QStringLiteral("  %1 / %2 bytes").arg(sent).arg(total);
  if (sent > 0 && elapsedMs > 0) {
    const qint64 leftSeconds = (elapsedMs * (total - sent) / sent + 999) / 1000;
    line += QStringLiteral("  %1:%2 left").arg(leftSeconds / 60).arg(leftSeconds % 60, 2, 10, QChar('0'));
  }
  return line;
}

TerminalProgress::TerminalProgress(bool enabled) : enabled_(enabled && ::isatty(STDERR_FILENO) == 1) {}

TerminalProgress::~TerminalProgress() { finish(); }

void TerminalProgress::update(qint64 sentBytes, qint64 totalBytes) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const Clock::time_point now = Clock::now();
  if (drawn_ && sentBytes < totalBytes && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  drawn_ = true;
  const qint64 elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count();
  // Carriage return and erase-line keep the bar on one line of the terminal.
  std::fprintf(stderr, "\r\033[K%s", TransferProgressLine(sentBytes, totalBytes, elapsed).toLocal8Bit().constData());
  std::fflush(stderr);
}

void TerminalProgress::finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!drawn_) return;
  drawn_ = false;
  std::fputs("\n", stderr);
  std::fflush(stderr);
}

storage::Pacing PacingOf(const Options &options) {
  return options.pace == QLatin1String("ack") ? storage::Pacing::Ack : storage::Pacing::Fixed;
}

namespace {

// While a stored-file download runs, an interrupt cancels the downloads of this process rather than
// ending it. The handler only sets a flag and says so on stderr (both safe in a handler); it is
// installed once however many printers download at a time, and goes with the last of them.
std::mutex interruptMutex;
int interruptUsers = 0;
CancelToken interruptToken;
std::atomic<std::atomic<bool> *> interruptFlag{nullptr};
struct sigaction previousInt {}, previousTerm {};

void onInterrupt(int) {
  if (std::atomic<bool> *flag = interruptFlag.load()) flag->store(true);
  static const char kSaid[] = "\nlabelctl: stopping after the packet being sent, then cleaning up the printer\n";
  [[maybe_unused]] const auto n = ::write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
}

class InterruptCancels {
 public:
  InterruptCancels() {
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
  ~InterruptCancels() {
    std::lock_guard<std::mutex> lock(interruptMutex);
    if (--interruptUsers > 0) return;
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    interruptFlag = nullptr;
  }
  InterruptCancels(const InterruptCancels &) = delete;
  InterruptCancels &operator=(const InterruptCancels &) = delete;

  CancelToken token() const {
    std::lock_guard<std::mutex> lock(interruptMutex);
    return interruptToken;
  }
};

}  // namespace

Result<ops::StoredFileSent> StoreFileInPrinter(CommandContext &c, const QString &kind, const QString &name,
                                               const QByteArray &file) {
  const qint64 size = file.size();
  auto progress = std::make_shared<TerminalProgress>(!c.options.json);
  auto counter = std::make_shared<ops::TransferCounter>();
  ops::TransferHooks hooks;
  hooks.counter = counter.get();
  hooks.progressed = [progress, counter, size] {
    progress->update(std::min<qint64>(counter->sent * storage::kPacketDataSize, size), size);
  };
  const storage::Pacing pacing = PacingOf(c.options);
  const InterruptCancels interrupts;
  auto r = c.run<Result<ops::StoredFileSent>>(
      [kind, name, file, hooks, pacing](PrinterLink &link) -> Result<ops::StoredFileSent> {
        const Result<ops::StorageSpace> space = ops::GetSpace(link);
        if (!space.ok() && space.failure().cause != Failure::Cause::NoAnswer) {
          link.session().PortRelease();
          return space.failure();
        }
        const qint64 remaining = space.ok() ? space->remaining : 0;
        return ops::DownloadStoredFile(link, {kind, name, file, remaining, pacing}, hooks);
      },
      interrupts.token());
  progress->finish();
  return r;
}

CtlResult CancelledDownload(const CommandContext &c, const Failure &cancel) {
  Failure said = cancel;
  // Stopped before the download began (while the free storage was read): nothing was sent.
  if (said.key.isEmpty()) said.key = ops::kCancelNothingStored;
  return CtlResult::fail(said, ops::CancelMessage(said, c.app.LangText(said.key)));
}

CtlResult WithPacing(const CommandContext &c, CtlResult done, qint64 fellBackAfter) {
  done.json.insert("pace", PacingOf(c.options) == storage::Pacing::Ack ? "ack" : "fixed");
  const QString note = ops::FellBackNote(c.app.LangText(ops::kAckPacingFellBack), fellBackAfter);
  if (note.isEmpty()) return done;
  done.json.insert("fellBackAfter", fellBackAfter);
  done.message += (done.message.isEmpty() ? "" : "\n") + note;
  return done;
}

}  // namespace ctl
