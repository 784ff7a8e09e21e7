/*
 * Turns the printer's storage replies into text and a used percentage, along two routes.
 * StorageLine and TsplSpaceLine fill a pattern straight from the reported numbers.
 * FiguresFromReplies and TsplFigures first reduce either kind of reply to free and total bytes,
 * which FiguresText and UsedPercent then take without knowing the source; unusable input travels
 * as an empty optional.
 */
#include "storage/storage_figures.h"

namespace storage {

QString GroupThousands(const QString &integerText, const QLocale &locale) {
  if (integerText.trimmed().isEmpty()) return {};  // the appended decimals alone would read as 0
  // The two decimals appended and cut again carry the locale's own decimal separator, so every
  // locale reads its figures (a fixed "." is a group separator in some locales).
  QLocale strict = locale;
  // With group separators rejected, a reply such as "1,234" fails in US English instead of being
  // read as 1234. The caller's other number options stay in force.
  strict.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
  const QString decimals = locale.decimalPoint() + QStringLiteral("10");
  bool ok = false;
  const double value = strict.toDouble(integerText + decimals, &ok);
  if (!ok) return {};
  QString text = locale.toString(value, 'f', 2);
  // The tail cut here is as long as the one appended: in US English "1234567" becomes
  // "1234567.10", then "1,234,567.10", then "1,234,567".
  text.chop(decimals.size());
  return text;
}

// A single pass that replaces the first "{0}" and the first "{1}", in either order. Inserted
// values are not scanned again, so a value containing "{1}" stays as it is, and so does a repeated
// placeholder.
QString FillPattern(const QString &pattern, const QString &value0, const QString &value1) {
  QString out;
  bool done0 = false, done1 = false;
  for (qsizetype i = 0; i < pattern.size();) {
    const QStringView rest = QStringView(pattern).mid(i);
    if (!done0 && rest.startsWith(u"{0}")) {
      out += value0;
      done0 = true;
      i += 3;
    } else if (!done1 && rest.startsWith(u"{1}")) {
      out += value1;
      done1 = true;
      i += 3;
    } else {
      out += pattern.at(i++);
    }
  }
  return out;
}

QString StorageLine(const QString &spaceInfoPattern, const QString &remainingReply, const QString &usedReply,
                    const QLocale &locale) {
  return FillPattern(spaceInfoPattern, GroupThousands(remainingReply, locale), GroupThousands(usedReply, locale));
}

std::optional<qint32> ParseIntegerReply(const QString &reply) {
  const QString t = reply.trimmed();
  if (t.isEmpty()) return std::nullopt;
  for (qsizetype i = 0; i < t.size(); ++i) {
    const QChar c = t.at(i);
    // A sign counts only in first place with something after it, so "-5" passes while "-" and "5-"
    // are refused.
    const bool sign = i == 0 && (c == u'+' || c == u'-') && t.size() > 1;
    if (!sign && (c < u'0' || c > u'9')) return std::nullopt;
  }
  bool ok = false;
  // The text is all digits by now, so this fails only on overflow, as with "2147483648".
  const int v = t.toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return v;
}

QString TsplSpaceLine(const QString &pattern, const tspl::Space &space, tspl::Memory memory) {
  const bool flash = memory == tspl::Memory::Flash;
  const qint32 first = flash ? space.flashFirst : space.dramFirst;
  const qint32 second = flash ? space.flashSecond : space.dramSecond;
  // The second number fills "{0}" and the first "{1}", matching TsplFigures, where the second is
  // the free space. Division drops the remainder: 2047 gives 1.
  return FillPattern(pattern, QString::number(second / 1024), QString::number(first / 1024));
}

std::optional<Figures> FiguresFromReplies(const QString &remainingReply, const QString &usedReply) {
  const std::optional<qint32> remaining = ParseIntegerReply(remainingReply);
  const std::optional<qint32> used = ParseIntegerReply(usedReply);
  if (!remaining || !used || *remaining < 0 || *used < 0) return std::nullopt;
  // Added in 64 bits, since two large 32-bit replies could overflow.
  return Figures{*remaining, qint64(*remaining) + *used};
}

std::optional<Figures> TsplFigures(const tspl::Space &space, tspl::Memory memory) {
  const bool flash = memory == tspl::Memory::Flash;
  const qint32 size = flash ? space.flashFirst : space.dramFirst;
  const qint32 free = flash ? space.flashSecond : space.dramSecond;
  // Together with the sign checks this keeps free between 0 and the total, which holds UsedPercent
  // within 0 to 100.
  if (size < 0 || free < 0 || free > size) return std::nullopt;
  return Figures{free, size};
}

QString FormatSize(qint64 bytes, const QLocale &locale) {
  if (bytes < 0) return {};
  constexpr qint64 kKb = 1024, kMb = 1024 * 1024;
  QLocale plain = locale;
  plain.setNumberOptions(QLocale::OmitGroupSeparator);
  if (bytes < kMb) return plain.toString(bytes / kKb) + QStringLiteral(" KB");
  // Integer division cuts instead of rounding: 2090000 bytes give 19 tenths, shown as 1.9 where
  // rounding would show 2.0.
  const qint64 tenths = bytes * 10 / kMb;  // cut to one decimal
  return plain.toString(double(tenths) / 10.0, 'f', 1) + QStringLiteral(" MB");
}

QString FiguresText(const QString &pattern, const QString &notRead, const std::optional<Figures> &figures,
                    const QLocale &locale) {
  if (!figures) return notRead;
  return FillPattern(pattern, FormatSize(figures->freeBytes, locale), FormatSize(figures->totalBytes, locale));
}

std::optional<int> UsedPercent(const std::optional<Figures> &figures) {
  // A total of zero has no percentage and would divide by zero below.
  if (!figures || figures->totalBytes <= 0) return std::nullopt;
  const qint64 used = figures->totalBytes - figures->freeBytes;
  return static_cast<int>(used * 100 / figures->totalBytes);
}

QLocale LanguageLocale(const QString &languageId) {
  if (languageId == QLatin1String("2052")) return QLocale(QLocale::Chinese, QLocale::China);
  if (languageId == QLatin1String("1033")) return QLocale(QLocale::English, QLocale::UnitedStates);
  if (languageId == QLatin1String("1028")) return QLocale(QLocale::Chinese, QLocale::Taiwan);
  if (languageId == QLatin1String("1041")) return QLocale(QLocale::Japanese, QLocale::Japan);
  // Any other id, an empty one included, follows the system's locale.
  return QLocale::system();
}

}  // namespace storage
