#pragma once
// What a printer exchange gives back: its values on success, or a failure that says what went
// wrong in terms a front end can turn into a message box, a line or JSON. No translated text.
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <variant>

// A text of the language file with the values its "%1", "%2" … stand for (numbers, names: never
// translated).
struct Phrase {
  QString key;
  QStringList figures;
  bool operator==(const Phrase &) const = default;
};

// `text` with each "%1" … "%9" replaced by that figure, in one pass, so that a figure is never taken
// for a placeholder. Placeholders without a figure stay as they are.
QString FillFigures(const QString &text, const QStringList &figures);

struct Failure {
  // What kind of failure it was, for exit codes and for how a front end words it.
  enum class Cause {
    Unreachable,   // the printer object or the port could not be made or opened
    WriteFailed,   // bytes did not reach the printer
    NoAnswer,      // the printer said nothing (in time)
    BadAnswer,     // the printer said something we cannot use (mark, checksum, length)
    Refused,       // the printer answered that it refuses
    Mismatch,      // what was read back differs from what was written
    Invalid,       // the request itself cannot be sent (a value that would break a line ...)
    Cancelled,     // the user stopped it; nothing to report
    Local,         // a file or another local resource failed
  };
  // How the message reads: "text:code" as most code errors, "code:text" as a few boxes of the
  // parameter block and firmware query, or the text alone.
  enum class Shape { TextColonCode, CodeColonText, TextOnly };

  Cause cause = Cause::Local;
  QString key;     // language key of the message
  int code = 0;    // the link's result code, 0 when there is none
  QString detail;  // untranslated detail (a field name, an offset ...), may be empty
  Shape shape = Shape::TextColonCode;
  QStringList figures;  // what the message's "%1", "%2" … stand for (sizes, widths), when it has them
  // Words around the message, when there are any: a text whose "%1" is the message and "%2" … the
  // frame's own figures: where it happened ("%1 at section %2 of %3."), or the way out.
  Phrase frame;

  static Failure of(Cause cause, const QString &key, int code = 0, Shape shape = Shape::TextColonCode) {
    return Failure{cause, key, code, {}, shape, {}, {}};
  }
  Failure &withDetail(const QString &d) {
    detail = d;
    return *this;
  }
  Failure &withFigures(const QStringList &f) {
    figures = f;
    return *this;
  }
  bool operator==(const Failure &) const = default;
};

inline Failure OpenFailure(int code) { return Failure::of(Failure::Cause::Unreachable, "_Err_OpenPort", code); }
inline Failure WriteFailure(int code) { return Failure::of(Failure::Cause::WriteFailed, "_Err_WriteData", code); }
inline Failure ReadFailure(int code = 0) { return Failure::of(Failure::Cause::NoAnswer, "_Err_ReadData", code); }
inline Failure CancelledFailure() { return Failure::of(Failure::Cause::Cancelled, QString()); }
// A reply that bytes around it showed to belong to another question (cut, late, stray bytes).
inline Failure DoubtfulReplyFailure() { return Failure::of(Failure::Cause::BadAnswer, "_Err_ReplyDoubtful"); }

struct Done {
  bool operator==(const Done &) const = default;
};

// A value of T, or a failure.
template <class T = Done>
class Result {
 public:
  Result() : value_(T{}) {}
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts to a success
  Result(Failure failure) : failure_(std::move(failure)) {}  // NOLINT: a failure converts too

  bool ok() const { return !failure_.has_value(); }
  bool cancelled() const { return failure_ && failure_->cause == Failure::Cause::Cancelled; }
  const Failure &failure() const { return *failure_; }
  const std::optional<Failure> &error() const { return failure_; }
  const T &value() const { return *value_; }
  T &value() { return *value_; }
  const T *operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  std::optional<Failure> failure_;
};

using Status = Result<Done>;
