/*
 * Runs a stored-file transfer with a progress line on stderr, and shapes cancelled and completed
 * downloads into command results. StoreFileInPrinter packs the storage check, file read and
 * download into a job; RunStoredFileTransfer hands it to the command context with hooks that turn
 * a shared packet counter into redraws of TerminalProgress. A mutex guards the drawing state
 * between updates and the call that ends the line.
 */
#include "ctl/transfer_progress.h"

#include "ctl/cli.h"
#include "link/printer_link.h"
#include "ops/file_manager_ops.h"
#include "ops/transfer.h"
#include "printer/packet_transfer.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace ctl {

QString TransferProgressLine(qint64 sentBytes, qint64 totalBytes, qint64 elapsedMs, int barWidth) {
  const qint64 total = std::max<qint64>(totalBytes, 0);
  const qint64 sent = std::clamp<qint64>(sentBytes, 0, total);
  // An empty file shows a full bar instead of dividing by zero; 20480 of 40960 bytes at width 24
  // fills 12 places.
  const int filled = total > 0 ? static_cast<int>(sent * barWidth / total) : barWidth;
  QString line = "[" + QString(filled, '#') + QString(barWidth - filled, '-') + "]";
  line += QStringLiteral("  %1 / %2 bytes").arg(sent).arg(total);
  if (sent > 0 && elapsedMs > 0) {
    // Time per byte so far, applied to the rest and rounded up: half sent after 2500 ms leaves
    // 2500 ms, and (2500 + 999) / 1000 gives 3, shown as 0:03.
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
  // Skips a redraw within 100 ms of the last, but lets the first and final updates through so a
  // completed transfer shows a full bar.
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
  // Clearing drawn_ makes a second call silent, so the destructor adds no extra newline after an
  // explicit finish.
  if (!drawn_) return;
  drawn_ = false;
  std::fputs("\n", stderr);
  std::fflush(stderr);
}

storage::Pacing PacingOf(const Options &options) {
  return options.pace == QLatin1String("ack") ? storage::Pacing::Ack : storage::Pacing::Fixed;
}

Result<ops::StoredFileSent> RunStoredFileTransfer(CommandContext &c, const StoredFileJob &job) {
  auto progress = std::make_shared<TerminalProgress>(!c.options.json);
  auto counter = std::make_shared<ops::TransferCounter>();
  ops::TransferHooks hooks;
  // A bare pointer: the closure below holds the shared_ptr, so a copy of hooks keeps the counter
  // alive.
  hooks.counter = counter.get();
  hooks.progressed = [progress, counter] {
    const qint64 size = counter->bytes;
    // The last packet may be part full, so packets times packet size can pass the file's size and
    // is capped there.
    progress->update(std::min<qint64>(counter->sent * storage::kPacketDataSize, size), size);
  };
  const storage::Pacing pacing = PacingOf(c.options);
  // One printer call: the job and, whichever way it ends, the held port let go.
  auto r = c.run<Result<ops::StoredFileSent>>([job, hooks, pacing](PrinterLink &link) {
    const PortLetGo release(link, ops::ReleasePort);
    return job(link, pacing, hooks);
  });
  // Ends the line before the caller prints anything, without waiting for the last shared owner to
  // go.
  progress->finish();
  return r;
}

Result<ops::StoredFileSent> StoreFileInPrinter(CommandContext &c, const QString &kind, const QString &name,
                                               const QString &path, qint64 *bytes) {
  auto size = std::make_shared<std::atomic<qint64>>(0);
  const Result<ops::StoredFileSent> r = RunStoredFileTransfer(
      c, [kind, name, path, size](PrinterLink &link, storage::Pacing pacing, const ops::TransferHooks &hooks)
             -> Result<ops::StoredFileSent> {
        const Result<ops::StorageSpace> space = ops::GetSpace(link);
        const Result<QByteArray> file =
            space.ok() ? ops::ReadFileToStore(path, space->remaining) : Result<QByteArray>(space.failure());
        if (!file.ok()) return file.failure();
        *size = file->size();
        return ops::DownloadStoredFile(link, {kind, name, file.value(), space->remaining, pacing}, hooks);
      });
  // Set on failure too, and 0 when the file was never read.
  if (bytes) *bytes = *size;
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
  // An empty note means there is no fallback to report, and the result gains only the pace field.
  if (note.isEmpty()) return done;
  done.json.insert("fell_back_after", fellBackAfter);
  done.message += (done.message.isEmpty() ? "" : "\n") + note;
  return done;
}

}  // namespace ctl
