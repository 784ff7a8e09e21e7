#pragma once
// Typed text inside a ZPL field. "^" and "~" start commands anywhere in ZPL, so text holding
// either goes out with "^FH" and those bytes as hex escapes ("_5E", "_7E", and "_5F" for the
// escape character itself); the printer prints the text as typed and runs none of it. Text
// without them goes out unchanged. Every ZPL label that prints typed text builds its field here.
#include <QByteArray>
#include <QString>

namespace storage {

// "^FD" + text + "^FS" in the system ANSI code page, preceded by "^FH" and with the text's bytes
// escaped when the text holds "^" or "~".
QByteArray ZplTextField(const QString &text);

}  // namespace storage
