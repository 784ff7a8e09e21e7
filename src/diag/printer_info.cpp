/*
 * Turns a printer's raw replies and its serial number into values for display, and checks whether
 * texts have the shape of such values. A serial cut from its buffer can go to GetProduceDate,
 * which reads year and week digits by layout and has MondayOfWeek make the date. Input that cannot
 * be read gives an empty optional or an Unconvertible status with a problem text.
 */
#include "diag/printer_info.h"

#include <QRegularExpression>

namespace diag {
namespace {

bool allAsciiDigits(QStringView text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

ProduceDate unconvertible(const QString &problem) {
  ProduceDate r;
  r.status = ProduceDate::Status::Unconvertible;
  r.problem = problem;
  return r;
}

ProduceDate dated(int year, int week) {
  ProduceDate r;
  r.status = ProduceDate::Status::Ok;
  r.date = MondayOfWeek(year, week);
  return r;
}

}  // namespace

QString SerialFromSdkBuffer(const QByteArray &buffer) {
  QString serial;
  const qsizetype n = std::min<qsizetype>(buffer.size(), kSerialBufferSize);
  for (qsizetype i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(buffer[i]);
    // The first blank, NUL or control character ends the serial. The unsigned cast above keeps
    // bytes from 80 up from counting as negative and ending it early.
    if (b <= 0x20) break;
    serial += QChar(b);
  }
  return serial;
}

QDate MondayOfWeek(int year, int week) {
  // Week 1 is the week holding 1 January, so its Monday can fall in the year before: 1 January
  // 2023 is a Sunday, and week 1 gives 26 December 2022.
  const QDate d = QDate(year, 1, 1).addDays(static_cast<qint64>(week - 1) * 7);
  return d.addDays(-(d.dayOfWeek() - 1));  // dayOfWeek: Monday 1 ... Sunday 7
}

ProduceDate GetProduceDate(const QString &serial, SerialLayout layout, const QDate &today) {
  if (serial.isEmpty() || serial.startsWith(QLatin1String("XXXXX"))) return {};

  if (layout == SerialLayout::Orvo) {
    const QStringView yearText = QStringView(serial).mid(0, 2);
    const QStringView weekText = QStringView(serial).mid(2, 2);
    if (yearText.size() < 2 || weekText.size() < 2 || !allAsciiDigits(yearText) || !allAsciiDigits(weekText))
      return unconvertible(QStringLiteral("serial number %1 has no year and week digits").arg(serial));
    // Year and week are both stored with 40 added: "6452" gives 2024 and week 12, so 18 March
    // 2024. Year digits below 40 are refused.
    const int yearInCentury = yearText.toInt() - 40;
    if (yearInCentury < 0)
      return unconvertible(QStringLiteral("serial number %1 gives no valid year").arg(serial));
    return dated(2000 + yearInCentury, weekText.toInt() - 40);
  }

  // Only the last seven characters count; a shorter serial counts as a whole.
  const QStringView tail = QStringView(serial).right(7);
  const QStringView yearDigit = tail.mid(0, 1);
  const QStringView weekText = tail.mid(1, 2);
  if (weekText.size() < 2 || !allAsciiDigits(yearDigit) || !allAsciiDigits(weekText))
    return unconvertible(QStringLiteral("serial number %1 has no year and week digits").arg(serial));
  // The serial holds only the last digit of the year, so the decade comes from `today`: a tail of
  // "4120001" read in 2025 gives 2024, week 12.
  const QString decade = QStringLiteral("%1").arg(today.year(), 4, 10, QLatin1Char('0')).left(3);
  return dated((decade + yearDigit.toString()).toInt(), weekText.toInt());
}

std::optional<QString> FormatPrintedLength(const QByteArray &reply, const QLocale &locale) {
  if (reply.isEmpty()) return std::nullopt;
  quint32 raw = 0;
  for (int i = 0; i < 4; ++i) {
    const quint32 b = i < reply.size() ? static_cast<unsigned char>(reply[i]) : 0u;
    // The first byte is the highest, and missing bytes count as 0. 00 00 27 10 is 10000, which the
    // formula below turns into "30 (m)".
    raw = (raw << 8) | b;
  }
  const double n = static_cast<qint32>(raw);
  QLocale plain = locale;
  plain.setNumberOptions(QLocale::OmitGroupSeparator);
  return plain.toString(n / 10 * 3 / 100, 'g', 15) + QStringLiteral(" (m)");
}

std::optional<QString> FormatFirmwareVersion(const QByteArray &reply) {
  if (reply.size() != 3 && reply.size() != 4) return std::nullopt;
  auto part = [&](int i) { return QString::number(static_cast<unsigned char>(reply[i])); };
  QString text = QStringLiteral("V ") + part(0) + '.' + part(1) + '.' + part(2);
  // A fourth byte of 0 adds nothing: 1 2 3 0 gives "V 1.2.3", while 1 2 3 4 gives "V 1.2.3.Beta4".
  if (reply.size() == 4 && reply[3] != 0) text += QStringLiteral(".Beta") + part(3);
  return text;
}

bool IsSerialNumberText(const QString &text) {
  static const QRegularExpression shape("^[!-~]{1,31}$");
  return shape.match(text).hasMatch();
}

bool IsPrintedLengthText(const QString &text) {
  // Takes the bare number with a dot, such as "30.5"; the " (m)" that FormatPrintedLength adds
  // does not match.
  static const QRegularExpression shape("^[0-9]{1,12}([.][0-9]{1,6})?$");
  return shape.match(text).hasMatch();
}

bool IsVersionText(const QString &text) {
  static const QRegularExpression shape("^[Vv]? ?[0-9]{1,4}([.][0-9]{1,4}){1,3}([ ._-]?[A-Za-z0-9]{1,8}){0,3}$");
  // The pattern alone would allow up to 48 characters, so the length is limited separately. "V
  // 1.2.3.Beta4" matches; a lone "7" does not, since at least one dot and number must follow.
  return text.size() <= 32 && shape.match(text).hasMatch();
}

}  // namespace diag
