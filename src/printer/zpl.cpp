#include "printer/zpl.h"

#include "base/ansi_codepage.h"

namespace zpl {

QByteArray TextField(const QString &text) {
  const QByteArray bytes = ansi::encode(text);
  if (!text.contains(u'^') && !text.contains(u'~')) return "^FD" + bytes + "^FS";
  // Escaped as bytes after the code-page conversion: a double-byte character whose second byte
  // is one of these must still reach the printer whole.
  QByteArray out("^FH^FD");
  for (char c : bytes) {
    if (c == '^' || c == '~' || c == '_')
      out += '_' + QByteArray::number(static_cast<uchar>(c), 16).toUpper();
    else
      out += c;
  }
  return out + "^FS";
}

QByteArray PlainTextLabel(const QString &text) { return "^XA\r\n^FO0,0^A@N,24,24" + TextField(text) + "\r\n^XZ\r\n"; }

QByteArray FontTestLabel(const QString &storedFontName, const QString &text) {
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(u'\n', QStringLiteral("\r\n"));
  QByteArray label("^XA\r\n");
  label += ansi::encode(QStringLiteral("^A@N,50,50,R:") + storedFontName) + "\r\n";
  label += "^FO100,100\r\n";
  label += TextField(lines) + "\r\n";
  label += "^XZ\r\n";
  return label;
}

}  // namespace zpl
