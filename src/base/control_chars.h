#pragma once
// Characters that must never reach a place where they change what the text does: control
// characters, which a printer takes as commands of their own, and each place's own separators.
// One rule for printer lines, printer-list fields and test texts.
#include <QChar>
#include <QString>
#include <optional>

// A control character: below 0x20, or DEL (0x7F). To a printer each is a command of its own.
bool IsControlChar(QChar c);

// A character found where it must not go, and where it is in its text (from 0).
struct UnsafeChar {
  qsizetype position = 0;
  char16_t code = 0;
  bool operator==(const UnsafeChar &) const = default;
};

// The first control character in `text`, or the first of `separators`.
std::optional<UnsafeChar> FindUnsafeChar(const QString &text, const QString &separators);

// The character as a user can recognise it: ESC (0x1B), TAB (0x09), " (0x22), DEL (0x7F).
QString DescribeChar(char16_t code);
