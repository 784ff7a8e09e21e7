#pragma once
// The ZPL language as the program writes it: typed text inside a field, the plain test label and
// the font test label. "^" and "~" start commands anywhere in ZPL, so text holding either goes
// out with "^FH" and those bytes as hex escapes ("_5E", "_7E", and "_5F" for the escape
// character itself); the printer prints the text as typed and runs none of it. Every ZPL label
// that prints typed text builds its field here.
#include <QByteArray>
#include <QString>

namespace zpl {

// "^FD" + text + "^FS" in the system ANSI code page, preceded by "^FH" and with the text's bytes
// escaped when the text holds "^" or "~".
QByteArray TextField(const QString &text);

// "^XA", "^FO0,0^A@N,24,24" with the text's field, "^XZ", each ended by CR LF; the text's line
// breaks go out as they are.
QByteArray PlainTextLabel(const QString &text);

// The font test label in ANSI with CR LF line ends: "^XA", "^A@N,50,50,R:" + the stored font's
// name, "^FO100,100", the text's field (its line breaks sent as CR LF), "^XZ".
QByteArray FontTestLabel(const QString &storedFontName, const QString &text);

}  // namespace zpl
