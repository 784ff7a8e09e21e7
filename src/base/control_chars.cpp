/*
 * Scans text for characters barred from it and turns such a character's code into readable words;
 * the scan's result carries the code that the description takes.
 */
#include "base/control_chars.h"

bool IsControlChar(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }

std::optional<UnsafeChar> FindUnsafeChar(const QString &text, const QString &separators) {
  // Positions count UTF-16 units; empty separators leave only control characters to find.
  for (qsizetype i = 0; i < text.size(); ++i)
    if (IsControlChar(text[i]) || separators.contains(text[i])) return UnsafeChar{i, text[i].unicode()};
  return std::nullopt;
}

QString DescribeChar(char16_t code) {
  static const char *const names[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",
                                        "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                        "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  // Only codes below 0x20 may index the 32 names.
  const QString name = code < 0x20 ? QString::fromLatin1(names[code]) : code == 0x7F ? QStringLiteral("DEL")
                                                                                      : QString(QChar(code));
  // Two digits are a minimum: 0x9 becomes 09, 0x20AC keeps four.
  return name + QStringLiteral(" (0x") + QString::number(code, 16).toUpper().rightJustified(2, '0') + ')';
}
