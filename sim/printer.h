#pragma once
// The printer's side of the wire, without sockets: bytes in, replies and log lines out.
// Shares no code with the program under test, so a misreading cannot pass on both sides.
#include "storage.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace labelsim {

// What kind of printer we pretend to be.
struct Profile {
  QString name = "tspl";
  QStringList commandSets{"TSPL"};
  QByteArray serial = "SIM0000000001";
  QByteArray version = QByteArray("\x01\x02\x03", 3);  // 3 or 4 bytes
  int kindByte = 1;                                     // answer to ESC ESC BS; -1: no answer
  quint32 journey = 12345;                              // printed length, 4 bytes big-endian
  QMap<QString, QString> variables;                     // for the variable protocol handlers
  QMap<QString, int> slowVariables;                     // getval of these answers this many ms late
  QByteArray paramBlock = QByteArray(256, '\0');        // for the parameter block handlers
  Storage storage;                                      // stored files, transfer faults
};

// Built-in profiles: "tspl" (default), "esc" (kind byte 0, 4 version bytes), "silent" (no probe answer).
bool builtinProfile(const QString &name, Profile *out);
QStringList builtinProfileNames();
// INI-like text: "key = value" lines, '#' or ';' comments, an optional [section] line ignored.
// Keys: name, sets (comma list), serial, version (hex bytes), kind (number or "none"),
// journey (number), var.NAME (a variable), block (hex bytes, up to 256), and the storage keys
// of applyStorageKey.
bool parseProfile(const QByteArray &text, Profile *out, QString *error);
// The serial number the printer reports: to the serial-number query and, for a printer with
// variables, as its "serial_no".
void setSerial(Profile *profile, const QByteArray &serial);

struct Output {
  QByteArray reply;
  QStringList log;
  int delayMs = 0;  // a slow command: its reply starts this much later
};

class Printer;

// A transfer that has the line to itself (a file's packets, an update file's sections): while
// one runs, incoming bytes go to it before any command handler.
class Receiver {
 public:
  virtual ~Receiver() = default;
  // Takes what it can from the start of `input` (leaving an incomplete piece there). Returns
  // false once the transfer is over; what is left of the input then goes to the commands.
  virtual bool take(Printer &printer, QByteArray &input, Output &out) = 0;
  // Nothing has arrived for `quietMs`. Returns false once the transfer is over.
  virtual bool quiet(Printer &, qint64 /*quietMs*/, Output &) { return true; }
  // An incomplete piece was left idle. True: the transfer keeps waiting for the rest, as a
  // printer in the middle of a file does; false: it is dropped and the bytes go to the command
  // handlers.
  virtual bool leftIdle(Printer &printer, const QByteArray &pending, Output &out) = 0;
};

class Printer {
 public:
  enum class Match { No, Partial, Done };
  // A command recogniser: looks at the start of the input; Done sets *length to the command's
  // length, Partial means the input so far could still become this command.
  using Matcher = std::function<Match(const QByteArray &input, int *length)>;
  using Action = std::function<void(Printer &, const QByteArray &command, Output &)>;
  struct Handler {
    QString name;
    Matcher match;
    Action run;
  };

  explicit Printer(Profile profile = {});

  // Extension point: later command families (variables, parameter block ...) register here.
  void addHandler(Handler handler) { handlers_.push_back(std::move(handler)); }
  // A command that is exactly these bytes.
  void addExact(const QString &name, const QByteArray &bytes, Action run);

  // Consumes every complete command at the start of `input`, leaving a partial one there.
  // With `flush`, a partial command that will not be completed is logged as unknown bytes.
  // Called with no input, it lets time pass for a running transfer (see Receiver::quiet).
  Output feed(QByteArray &input, bool flush = false);

  // Hands the line to a transfer from the next byte on (called by a command's action).
  void setReceiver(std::unique_ptr<Receiver> receiver) { receiver_ = std::move(receiver); }
  bool receiving() const { return receiver_ != nullptr; }

  // A stored item's bytes: kind "fonts", "bitmaps", "labels", "autoform", "userfont",
  // "update" (a section, by its file name), "flash" or "dram" (a TSPL memory).
  std::optional<QByteArray> stored(const QString &kind, const QString &name) const;

  Profile &profile() { return profile_; }
  const Profile &profile() const { return profile_; }

  static QString hex(const QByteArray &bytes);

 private:
  void installStandardCommands();

  Profile profile_;
  std::vector<Handler> handlers_;
  std::unique_ptr<Receiver> receiver_;
  std::chrono::steady_clock::time_point lastInput_ = std::chrono::steady_clock::now();
};

}  // namespace labelsim
