/*
 * Fills numbered placeholders, each a single digit: with the one figure "5", "%1 of %2" becomes "5
 * of %2" and "%12" becomes "52".
 */
#include "base/outcome.h"

QString FillFigures(const QString &text, const QStringList &figures) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'%' && i + 1 < text.size()) {
      const int n = text[i + 1].digitValue();
      if (n >= 1 && n <= 9 && n <= figures.size()) {
        out += figures[n - 1];
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}
