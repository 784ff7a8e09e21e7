/*
 * Checks what the user typed for a test print and turns it into printer bytes. The size helpers
 * filter keys and limit values, while the two build functions refuse control characters, unify
 * line breaks and pass the text to the builder of the command set. BuildTestLabel() only trims the
 * sizes and does not limit them, so the range check has to come before it. No state is kept
 * between calls.
 */
#include "diag/test_text.h"

#include "base/ansi_codepage.h"
#include "base/data_files.h"
#include "printer/variable_lines.h"
#include "printer/cpcl.h"
#include "printer/esc.h"
#include "printer/tspl.h"
#include "printer/zpl.h"

namespace diag {
namespace {

// Trimmed text as a decimal integer with an optional sign; nothing when it is not one or does
// not fit an int.
std::optional<int> decimalValue(const QString &boxText) {
  const QString t = boxText.trimmed();
  if (t.isEmpty()) return std::nullopt;
  qsizetype i = (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-')) ? 1 : 0;
  // A sign alone is not a number.
  if (i == t.size()) return std::nullopt;
  for (qsizetype k = i; k < t.size(); ++k)
    if (t[k] < QLatin1Char('0') || t[k] > QLatin1Char('9')) return std::nullopt;
  // The digit check does not limit the length: "99999999999" passes it and fails here because it
  // does not fit an int.
  bool ok = false;
  const int v = t.toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return v;
}

// With a largest value of 48, "60" becomes "48" and "5" becomes "10". A value in range returns the
// box text itself, so "+20" keeps its sign and surrounding blanks stay.
std::optional<QString> clamp(const QString &boxText, int largest) {
  const auto v = decimalValue(boxText);
  if (!v) return std::nullopt;
  if (*v > largest) return QString::number(largest);
  if (*v < kMinLabelSize) return QString::number(kMinLabelSize);
  return boxText;
}

}  // namespace

QString LargestPrintableWidth(const ModelLists &lists, const QString &printerName) {
  // The narrowest list is asked first, so a printer found in two lists gets the smaller width.
  if (lists.contains("PaperWidth56", printerName)) return "56";
  if (lists.contains("PaperWidth80", printerName)) return "80";
  if (lists.contains("PaperWidth108", printerName)) return "108";
  return "48";
}

QString WidthRangeCaption(const QString &caption, const QString &largestWidth) {
  QString out = caption;
  const qsizetype star = out.indexOf(QLatin1Char('*'));
  // A caption without "*" comes back unchanged.
  if (star >= 0) out.replace(star, 1, largestWidth);
  return out;
}

bool IsSizeKeyAllowed(QChar typed) {
  const char16_t u = typed.unicode();
  return (u >= '0' && u <= '9') || u == 8 || u == 13 || u == 127;
}

std::optional<QString> ClampLabelWidth(const QString &boxText, int largestWidth) {
  return clamp(boxText, largestWidth);
}

std::optional<QString> ClampLabelHeight(const QString &boxText) { return clamp(boxText, kMaxLabelHeight); }

bool IsBlankText(const QString &text) {
  // Empty text counts as blank; a no-break space (0xA0) does not.
  for (QChar c : text)
    if (c.unicode() > 0x20) return false;
  return true;
}

namespace {
// Any control character in a size box would end or change the SIZE command.
std::optional<TextRefusal> refusedInBox(const QString &box, TextRefusal::Where where) {
  // The column is the place in the text as passed. BuildTestLabel() passes it trimmed, so leading
  // blanks are not counted.
  for (qsizetype i = 0; i < box.size(); ++i)
    if (IsControlChar(box[i])) return TextRefusal{where, box[i].unicode(), 1, static_cast<int>(i) + 1};
  return std::nullopt;
}

}  // namespace

std::optional<TextRefusal> FindRefusedChar(const QString &text) {
  int line = 1, column = 1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++line;
      column = 1;
      continue;
    }
    if (IsControlChar(c)) return TextRefusal{TextRefusal::Where::Text, c.unicode(), line, column};
    // Columns count UTF-16 units, so a character outside the basic plane takes two.
    ++column;
  }
  return std::nullopt;
}

Printable<QList<QByteArray>> BuildTestLabel(const QString &text, const QString &width, const QString &height,
                                            bool vectorFont) {
  if (auto refused = FindRefusedChar(text)) return {{}, refused};
  // Trimming comes before the check, so a TAB or line break at either end of a size is dropped and
  // only one inside it is refused.
  const QString w = width.trimmed(), h = height.trimmed();
  if (auto refused = refusedInBox(w, TextRefusal::Where::Width)) return {{}, refused};
  if (auto refused = refusedInBox(h, TextRefusal::Where::Height)) return {{}, refused};
  // A CR alone breaks a line as well: inside a TEXT field it would end the command.
  QString normalized = text;
  // The pairs go first; replacing CR alone before them would turn each CR LF into two line breaks
  // and add an empty line.
  normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return {tspl::TextLabel(w, h, SplitText(normalized, QLatin1Char('\n')), vectorFont), std::nullopt};
}

Printable<QByteArray> BuildTestPlainText(const QString &text, CommandSet set) {
  if (auto refused = FindRefusedChar(text)) return {{}, refused};
  QString lines = text;
  // Everything is brought to LF before it becomes CR LF, since expanding LF directly would turn a
  // typed CR LF into CR CR LF.
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  lines.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  switch (set) {
    case CommandSet::Cpcl:
      return {cpcl::PlainText(lines), std::nullopt};
    case CommandSet::Zpl:
      return {zpl::PlainTextLabel(lines), std::nullopt};
    default:
      return {esc::PlainText(lines), std::nullopt};
  }
}

QString RefusalText(const QString &pattern, const TextRefusal &refusal) {
  // One call with all three values replaces the markers in a single pass, so a "%" in the
  // described character is not taken for a marker.
  return pattern.arg(DescribeChar(refusal.code), QString::number(refusal.line), QString::number(refusal.column));
}

}  // namespace diag
