#pragma once
// The printer's side of the wire, without sockets: bytes in, replies and log lines out.
// Shares no code with the program under test, so a misreading cannot pass on both sides.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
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
  QByteArray paramBlock = QByteArray(256, '\0');        // for the parameter block handlers
};

// Built-in profiles: "tspl" (default), "esc" (kind byte 0, 4 version bytes), "silent" (no probe answer).
bool builtinProfile(const QString &name, Profile *out);
QStringList builtinProfileNames();
// INI-like text: "key = value" lines, '#' or ';' comments, an optional [section] line ignored.
// Keys: name, sets (comma list), serial, version (hex bytes), kind (number or "none"),
// journey (number), var.NAME (a variable), block (hex bytes, up to 256).
bool parseProfile(const QByteArray &text, Profile *out, QString *error);

struct Output {
  QByteArray reply;
  QStringList log;
  int delayMs = 0;  // a slow command: its reply starts this much later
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
  Output feed(QByteArray &input, bool flush = false);

  Profile &profile() { return profile_; }
  const Profile &profile() const { return profile_; }

  static QString hex(const QByteArray &bytes);

 private:
  void installStandardCommands();

  Profile profile_;
  std::vector<Handler> handlers_;
};

}  // namespace labelsim
