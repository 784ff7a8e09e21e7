#include "printer/zpl_field.h"

#include "base/ansi_codepage.h"

namespace storage {

QByteArray ZplTextField(const QString &text) {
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

}  // namespace storage
