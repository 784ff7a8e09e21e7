#pragma once
// The console's record of an exchange: one entry per send and per reply, with its time, and the
// two forms it is written in — a text form for people (the console window, labelctl send and
// labelctl --trace print the same rows) and JSON lines that read back.
#include "link/device.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <mutex>
#include <optional>

namespace diag {

// A piece of a reply as the line handed it over.
struct TranscriptPiece {
  double ms = 0;  // when it came, in milliseconds since the transcript started
  int count = 0;
  bool operator==(const TranscriptPiece &) const = default;
};

struct TranscriptEntry {
  enum class Direction { Sent, Received };
  double ms = 0;  // the send, or the first piece of a reply
  Direction direction = Direction::Sent;
  QByteArray bytes;
  // Bytes that came while no read was waiting for them (after their read had ended): kept apart
  // from every reply so that they are never taken as the answer to the next question.
  bool late = false;
  QList<TranscriptPiece> pieces;  // of a reply; empty for a send
  bool operator==(const TranscriptEntry &) const = default;
};

// A byte as text: printable ASCII as itself, anything else as ".".
QString PrintableText(const QByteArray &bytes);

// Rows of 16 bytes: "<ms> ms[ <line>] > <hex, padded> |<text>|", the first row followed by the
// byte count (and "late"). `line` names the line in a trace; with `withPieces` a reply that came
// in more than one piece gets one more row with each piece's size and time.
struct TranscriptFormat {
  QString line;
  bool withPieces = false;
};
QString FormatEntry(const TranscriptEntry &entry, const TranscriptFormat &format = {});
QString FormatTranscript(const QList<TranscriptEntry> &entries, const TranscriptFormat &format = {});

// One JSON object on one line, without the line break.
QByteArray EntryToJsonLine(const TranscriptEntry &entry);
QByteArray TranscriptToJsonLines(const QList<TranscriptEntry> &entries);
// Reads the JSON lines back; blank lines are skipped. A line that is not an entry makes the whole
// read fail with `problem` naming the line (from 1): a transcript is never half read.
std::optional<QList<TranscriptEntry>> ReadTranscriptJsonLines(const QByteArray &text, QString *problem);

// The entries of one console window or one command, in order.
class Transcript {
 public:
  void addSent(double ms, const QByteArray &bytes);
  // A reply (or late bytes) made of `pieces`; with no pieces given, it came in one piece at `ms`.
  // Nothing is added for no bytes.
  void addReceived(double ms, const QByteArray &bytes, bool late, QList<TranscriptPiece> pieces = {});
  const QList<TranscriptEntry> &entries() const { return entries_; }
  void clear() { entries_.clear(); }

 private:
  QList<TranscriptEntry> entries_;
};

// Every piece of bytes a line sends and receives, with its time since the tap started. Set as the
// byte trace of the console's printer object; the window takes the pieces after each exchange.
class TranscriptTap : public ByteTrace {
 public:
  struct Piece {
    double ms = 0;
    bool sent = false;
    QByteArray bytes;
  };
  TranscriptTap() { started_.start(); }
  void bytes(const QString &line, bool sent, const uint8_t *data, int count) override;
  QList<Piece> take();
  double now() const;

 private:
  mutable std::mutex mutex_;
  QList<Piece> pieces_;
  QElapsedTimer started_;
};

// The entries of one exchange from the pieces seen during it. Bytes that came before the send
// (no read was waiting for them: the line hands them over when the next request goes out) are one
// late entry; then the send (`sent`, when the exchange wrote) and the reply (`reply`, when it
// read). `sent` and `reply` are what the exchange reports: where the pieces do not add up to them
// (a line without a tap), the send is timed at `startMs` and the reply is one piece at `endMs`.
// With `allLate`, everything that came (or `reply`) is late: a look at the line between exchanges.
struct Exchange {
  QList<TranscriptTap::Piece> pieces;
  double startMs = 0, endMs = 0;
  std::optional<QByteArray> sent, reply;
  bool allLate = false;
};
void AddExchange(Transcript &transcript, const Exchange &exchange);

}  // namespace diag
