#include "base/control_chars.h"

bool IsControlChar(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }

std::optional<UnsafeChar> FindUnsafeChar(const QString &text, const QString &separators) {
  for (qsizetype i = 0; i < text.size(); ++i)
    if (IsControlChar(text[i]) || separators.contains(text[i])) return UnsafeChar{i, text[i].unicode()};
  return std::nullopt;
}

QString DescribeChar(char16_t code) {
  static const char *const names[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",
                                        "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                        "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  const QString name = code < 0x20 ? QString::fromLatin1(names[code]) : code == 0x7F ? QStringLiteral("DEL")
                                                                                      : QString(QChar(code));
  return name + QStringLiteral(" (0x") + QString::number(code, 16).toUpper().rightJustified(2, '0') + ')';
}

bool IsHiddenChar(QChar c) {
  const char16_t u = c.unicode();
  return u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0x200B && u <= 0x200F) || (u >= 0x2028 && u <= 0x202E) ||
         (u >= 0x2066 && u <= 0x2069) || u == 0xFEFF;
}

QString VisibleText(const QString &text) {
  qsizetype first = 0;
  while (first < text.size() && !IsHiddenChar(text[first])) ++first;
  if (first == text.size()) return text;
  QString out = text.left(first);
  for (qsizetype i = first; i < text.size(); ++i) {
    const QChar c = text[i];
    if (!IsHiddenChar(c)) out += c;
    else if (c == u'\t') out += QLatin1String("\\t");
    else if (c == u'\n') out += QLatin1String("\\n");
    else if (c == u'\r') out += QLatin1String("\\r");
    else if (c.unicode() < 0x100) out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar('0'));
    else out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar('0'));
  }
  return out;
}
