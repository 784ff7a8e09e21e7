/*
 * Converts console pages between typed text, ANSI bytes and space-separated hexadecimal, and turns
 * command files into page text. ToHexDisplay is the one formatter behind the hexadecimal view,
 * loaded files and the receive log, so their output has the same form. Hexadecimal input is read
 * in two ways: sending is strict and stops at the first bad piece, while switching a page to text
 * is lenient for small values and strict for two-byte characters. Apart from ReceivedHexLog, which
 * keeps its text, the functions hold no state.
 */
#include "diag/console_codec.h"

#include "base/ansi_codepage.h"
#include "base/data_files.h"

#include <QStringDecoder>
#include <limits>

namespace diag {
namespace {

// Compares code units directly, so digits from other scripts are refused. Callers rely on -1 to
// tell a character that is no hexadecimal digit from a real 0.
int hexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  return -1;
}

// Strict hexadecimal number, no sign or prefix, any length; its low 8 bits.
std::optional<quint8> strictHexByte(const QString &piece) {
  if (piece.isEmpty()) return std::nullopt;
  int low = 0;
  for (QChar c : piece) {
    const int d = hexDigit(c);
    if (d < 0) return std::nullopt;
    // Masking at every digit keeps a piece of any length from overflowing: "1234" goes through 01,
    // 12, 23 and ends as 34.
    low = ((low << 4) | d) & 0xFF;
  }
  return static_cast<quint8>(low);
}

// Lenient value: trimmed, upper case, characters that are no digit count as 0. Saturates, since
// only "below 127" and the value itself for small pieces matter.
quint64 lenientHexValue(const QString &piece) {
  quint64 value = 0;
  for (QChar c : piece.trimmed().toUpper()) {
    const int d = hexDigit(c);
    // The test comes before the shift, and the maximum stays the maximum, so a long piece cannot
    // wrap round to a small value and pass for a one-byte character.
    value = value > (std::numeric_limits<quint64>::max() >> 4) ? std::numeric_limits<quint64>::max()
                                                                 : (value << 4) | static_cast<quint64>(d < 0 ? 0 : d);
  }
  return value;
}

// Trim at both ends every character up to and including space (blanks and control characters).
QString trimControls(const QString &s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b].unicode() <= 0x20) ++b;
  while (e > b && s[e - 1].unicode() <= 0x20) --e;
  return s.mid(b, e - b);
}

// Line breaks of any form as single spaces, for pieces separated by lines.
QString lineBreaksToSpaces(QString s) {
  s.replace(QLatin1String("\r\n"), QLatin1String(" "));
  s.replace(QLatin1Char('\n'), QLatin1Char(' '));
  s.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return s;
}

QStringList keptPieces(const QString &s) {
  QStringList kept;
  for (const QString &piece : SplitText(s, QLatin1Char(' ')))
    if (!piece.isEmpty()) kept << piece;
  return kept;
}

}  // namespace

QString ToHexDisplay(const QByteArray &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  QString out(bytes.size() * 3, Qt::Uninitialized);
  QChar *p = out.data();
  for (char c : bytes) {
    // A plain char may be signed; without the cast a byte such as C4 would give a negative index
    // into the digit table.
    const auto b = static_cast<unsigned char>(c);
    *p++ = QLatin1Char(digits[b >> 4]);
    *p++ = QLatin1Char(digits[b & 0x0F]);
    *p++ = QLatin1Char(' ');
  }
  return out;
}

QString HexSendBytes::errorText() const {
  return QStringLiteral("Command Error!") + QString::number(badIndex) + QLatin1Char('|') + badPiece;
}

HexSendBytes CreateSendByteArray(const QString &pageText) {
  QString s = pageText;
  // Removed before splitting, so "0x1B,0x40" gives 1B and 40. Only the lower-case form matches:
  // "0X1B" keeps its X and is reported as a bad piece.
  s.remove(QLatin1String("0x"));
  s = lineBreaksToSpaces(s);
  s.replace(QLatin1Char(','), QLatin1Char(' '));
  const QStringList pieces = keptPieces(trimControls(s));
  HexSendBytes result;
  result.bytes.reserve(pieces.size());
  for (int i = 0; i < pieces.size(); ++i) {
    const auto byte = strictHexByte(pieces[i]);
    if (!byte) {
      result.ok = false;
      result.badIndex = i;
      result.badPiece = pieces[i];
      return result;
    }
    result.bytes.append(static_cast<char>(*byte));
  }
  return result;
}

QByteArray TextPageBytes(const QString &pageText) {
  QString s = pageText;
  // CR LF is folded to LF first; otherwise the next step would turn an existing CR LF into CR CR
  // LF.
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return ansi::encode(s);
}

QString TextToHexPage(const QString &pageText) { return ToHexDisplay(TextPageBytes(pageText)); }

HexPageText HexPageToText(const QString &pageText) {
  // Line breaks separate pieces as spaces do, as they do for sending.
  const QStringList pieces = keptPieces(lineBreaksToSpaces(pageText));
  QByteArray bytes;
  HexPageText result;
  for (int i = 0; i < pieces.size(); ++i) {
    // The lenient value only decides how the piece is used. "41" is below 127 and is stored as it
    // is, "G1" counts as 01, but "FG" counts as F0, goes on to the strict reading and fails there.
    const quint64 value = lenientHexValue(pieces[i]);
    if (value < 127) {
      bytes.append(static_cast<char>(value));
      continue;
    }
    // First byte of a two-byte character; a last piece stands alone.
    const auto first = strictHexByte(pieces[i]);
    if (!first) {
      result.ok = false;
      result.badPiece = pieces[i];
      return result;
    }
    bytes.append(static_cast<char>(*first));
    if (i + 1 < pieces.size()) {
      const auto second = strictHexByte(pieces[i + 1]);
      if (!second) {
        result.ok = false;
        result.badPiece = pieces[i + 1];
        return result;
      }
      // The partner is taken whatever its own value and skipped below, so in "C4 41 42" the 41
      // belongs to C4 and only 42 starts afresh.
      bytes.append(static_cast<char>(*second));
      ++i;
    }
  }
  result.text = ansi::decode(bytes);
  return result;
}

bool IsConsoleKeyAllowed(QChar typed, bool hexMode) {
  if (!hexMode) return true;
  const char16_t u = typed.unicode();
  return hexDigit(typed) >= 0 || u == ' ' || u == 8 || u == 13 || u == 127;
}

QString CommandFileToPage(const QByteArray &contents, bool hexMode) {
  if (hexMode) return ToHexDisplay(contents);
  QString text;
  if (contents.startsWith("\xEF\xBB\xBF")) {
    text = QString::fromUtf8(contents.mid(3));
  } else if (contents.startsWith("\xFF\xFE") || contents.startsWith("\xFE\xFF")) {
    QStringDecoder decoder(contents.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    text = decoder.decode(contents.mid(2));
  } else {
    text = ansi::decode(contents);
  }
  QString page;
  page.reserve(text.size() + text.size() / 8 + 2);
  qsizetype start = 0;
  const qsizetype n = text.size();
  while (start < n) {
    qsizetype end = start;
    while (end < n && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n')) ++end;
    page += QStringView(text).mid(start, end - start);
    page += QLatin1String("\r\n");
    // CR LF is one break; without this step its LF would add an empty line. A break at the very
    // end of the text adds no further line either.
    if (end < n && text[end] == QLatin1Char('\r') && end + 1 < n && text[end + 1] == QLatin1Char('\n')) ++end;
    start = end + 1;
  }
  return page;
}

std::optional<int> ParseBoundedCount(const QString &text, int maxCount) {
  const QString digits = text.trimmed();
  if (digits.isEmpty()) return std::nullopt;
  qint64 value = 0;
  for (QChar c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c.unicode() - '0');
    // Checking after every digit keeps the value small enough that the next multiplication cannot
    // overflow, however many digits were typed.
    if (value > maxCount) return std::nullopt;
  }
  return static_cast<int>(value);
}

QString ReceivedHexLog::append(const QByteArray &bytes) {
  // Each converted piece ends in a space, so pieces can be joined as they are and equal one
  // conversion of all the bytes.
  const QString piece = ToHexDisplay(bytes);
  text_ += piece;
  return piece;
}

}  // namespace diag
