#pragma once
// The system "ANSI" code page: every text file and every command text for a printer goes
// through here. Characters the code page lacks become '?' (never the 0x1A control byte).
#include <QByteArray>
#include <QString>
#include <optional>

namespace ansi {

// Windows code page number for a locale name such as "zh_CN" or "de_DE".
int codePageForLocale(const QString &localeName);

// The code page in force; chosen from the system locale at first use unless set.
int codePage();
void setCodePage(int cp);

// iconv name for a code page number ("CP936", "CP1252", ...).
QByteArray iconvName(int cp);

QByteArray encode(const QString &text);
// The first character of `text` that the code page lacks (encode would send it as '?'), or nothing.
std::optional<QString> unencodable(const QString &text);
QString decode(const QByteArray &bytes);

// Bytes taken as characters one to one (byte 0xB0 -> U+00B0), for printer replies shown as text.
QString latin1(const QByteArray &bytes);

}  // namespace ansi
