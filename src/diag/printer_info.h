#pragma once
// Decoding of the printer-information replies: production date from the serial number,
// printed length and firmware version. The window asks the printer and shows these results.
#include <QByteArray>
#include <QDate>
#include <QLocale>
#include <QString>
#include <optional>

namespace diag {

inline constexpr int kSerialBufferSize = 32;

// How a model encodes year and week in its serial number.
enum class SerialLayout {
  LastSeven,  // last seven characters: year digit, two week digits, ...
  Orvo,       // first four characters: year + 40, week + 40 (models in "Orvo_Serial")
};

struct ProduceDate {
  enum class Status {
    Ok,
    NoSerial,       // empty serial or one starting "XXXXX": the window shows its read-error text
    Unconvertible,  // year or week positions are not a usable number: `problem` says why
  };
  Status status = Status::NoSerial;
  QDate date;       // valid only with Status::Ok
  QString problem;  // short English explanation for Unconvertible
  bool ok() const { return status == Status::Ok; }
};

// Serial number held in the SDK's 32-byte buffer: the bytes up to (not including) the first
// byte of value 0x20 or less, at most 32, one character per byte.
QString SerialFromSdkBuffer(const QByteArray &buffer);

// The Monday on or before 1 January of `year` plus (week - 1) weeks.
QDate MondayOfWeek(int year, int week);

// Production date decoded from a serial number. `today` supplies the century and decade for the
// LastSeven layout (its first three year digits).
ProduceDate GetProduceDate(const QString &serial, SerialLayout layout, const QDate &today);

// Printed length from the reply to the journey query (up to four bytes, most significant first,
// missing bytes counting as 0): N / 10 * 3 / 100 with up to 15 significant digits and " (m)".
// No bytes give no value.
std::optional<QString> FormatPrintedLength(const QByteArray &reply, const QLocale &locale = QLocale());

// Bytes to ask for in the version reply.
inline int FirmwareReplyLength(bool versionLength4) { return versionLength4 ? 4 : 3; }

// "V 1.2.3" from three bytes; from four bytes the same, plus ".Beta<n>" when the fourth byte is
// not 0. Any other length gives no value.
std::optional<QString> FormatFirmwareVersion(const QByteArray &reply);

// The shapes of the three answers of a variable-protocol printer. An answer of another shape is
// not shown as the printer's: it may be the rest of another reply.
bool IsSerialNumberText(const QString &text);  // 1 to 31 visible ASCII characters
bool IsPrintedLengthText(const QString &text);  // digits, with an optional decimal part
bool IsVersionText(const QString &text);        // "1.05.2", "V1.2.3", "V 1.2.3 Beta4" ...

// Printed length of a printer asked through named variables: the value followed by "m".
inline QString FormatVariablePrintedLength(const QString &value) { return value + "m"; }

}  // namespace diag
