#pragma once
// The progress of a file transfer on labelctl's terminal: a bar with the bytes sent and the
// time left, redrawn in place on stderr. Nothing is drawn when stderr is not a terminal, so
// scripts and --json output stay clean.
#include "base/outcome.h"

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

// Stores a file in a variable-protocol printer as the font window and the file manager do: the
// free storage read first (a printer that does not tell it has no room for any file), then the
// transfer with a progress line on the terminal. `packets` gets the number of packets sent.
Status StoreFileInPrinter(CommandContext &c, const QString &kind, const QString &name, const QByteArray &file,
                          qint64 *packets);

}  // namespace ctl
