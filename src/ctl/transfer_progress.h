#pragma once
// The progress of a file transfer on labelctl's terminal: a bar with the bytes sent and the
// time left, redrawn in place on stderr. Nothing is drawn when stderr is not a terminal, so
// scripts and --json output stay clean.
#include "base/outcome.h"
#include "ops/transfer.h"
#include "storage/transfer_loops.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <mutex>

class PrinterLink;

namespace ctl {

// "[##########----------]  20480 / 40960 bytes  0:03 left"; the time left is estimated from the
// pace so far (blank until the first bytes are out).
QString TransferProgressLine(qint64 sentBytes, qint64 totalBytes, qint64 elapsedMs, int barWidth = 24);

class TerminalProgress {
 public:
  // Draws only when stderr is a terminal and `enabled`.
  explicit TerminalProgress(bool enabled = true);
  ~TerminalProgress();
  // From the sending thread, after each packet; redrawn at most every 100 ms and at the end.
  void update(qint64 sentBytes, qint64 totalBytes);
  // Ends the line, so later output starts on a new one.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool drawn_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastDraw_{};
  std::mutex mutex_;
};

class CommandContext;
struct CtlResult;
struct Options;

// The pacing --pace asks for (fixed unless "ack").
storage::Pacing PacingOf(const Options &options);

// Stores the file at `path` in a variable-protocol printer as the font window and the file
// manager do: the free storage read first (a printer that does not tell it is not answering),
// the file read only when it fits, then the transfer in the pacing of --pace with a progress line
// on the terminal. `bytes` gets the file's size. An interrupt (Ctrl-C, SIGTERM; ctl/interrupts.h)
// stops it between packets and leaves the printer ready (ops::DownloadStoredFile).
Result<ops::StoredFileSent> StoreFileInPrinter(CommandContext &c, const QString &kind, const QString &name,
                                               const QString &path, qint64 *bytes);
// The same around any stored-file job (the picture download converts before it stores).
using StoredFileJob = std::function<Result<ops::StoredFileSent>(PrinterLink &, storage::Pacing, const ops::TransferHooks &)>;
Result<ops::StoredFileSent> RunStoredFileTransfer(CommandContext &c, const StoredFileJob &job);

// A cancelled download as labelctl reports it: the cancel's own message ("Cancelled — nothing was
// stored", or what could not be cleaned up), exit status 130.
CtlResult CancelledDownload(const CommandContext &c, const Failure &cancel);
// A completed packet download's report with its pacing: "pace" in the JSON, and when the printer
// acknowledged a packet late, "fellBackAfter" and a line saying so.
CtlResult WithPacing(const CommandContext &c, CtlResult done, qint64 fellBackAfter);

}  // namespace ctl
