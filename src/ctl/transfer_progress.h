#pragma once
// The progress of a file transfer on labelctl's terminal: a bar with the bytes sent and the
// time left, redrawn in place on stderr. Nothing is drawn when stderr is not a terminal, so
// scripts and --json output stay clean.
#include "link/outcome.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <mutex>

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

// Stores the file at `path` in a variable-protocol printer as the font window and the file
// manager do: the free storage read first (a printer that does not tell it is not answering),
// the file read only when it fits, then the transfer with a progress line on the terminal.
// `bytes` and `packets` get the file's size and the number of packets sent.
Status StoreFileInPrinter(CommandContext &c, const QString &kind, const QString &name, const QString &path,
                          qint64 *bytes, qint64 *packets);

}  // namespace ctl
