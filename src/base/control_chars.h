#pragma once
// Characters that must never reach a place where they change what the text does: control
// characters, which a printer takes as commands of their own, and each place's own separators.
// One rule for printer lines, printer-list fields and test texts; and one for showing text that
// came from outside (a printer, a file) on a terminal or in a window.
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

// A character that text from outside must not carry onto a screen as it is: a C0 control, DEL,
// a C1 control (0x80-0x9F, which some terminals obey like ESC sequences), or a character that
// reorders or hides text (bidirectional overrides and isolates, zero-width marks, line and
// paragraph separators, the byte-order mark).
bool IsHiddenChar(QChar c);

// Text from outside as it may be shown: every hidden character written as an escape a reader
// can see ("\t", "\n", "\r", "\x1b", "\x9b", "\u202e"); everything else as it is.
QString VisibleText(const QString &text);
