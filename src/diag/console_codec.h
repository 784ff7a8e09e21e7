#pragma once
// Conversions of the command console: page text to send bytes, the hexadecimal display form,
// switching a page between text and hexadecimal, the hex-mode key filter and command files.
#include <QByteArray>
#include <QString>
#include <optional>

namespace diag {

// Each byte as two upper-case hexadecimal digits and a space, also after the last byte:
// 1B 40 -> "1B 40 ".
QString ToHexDisplay(const QByteArray &bytes);

// Send bytes of a hexadecimal page. On a piece that is not a hexadecimal number the conversion
// stops: `ok` is false, `bytes` holds the pieces before it, and nothing should be sent.
struct HexSendBytes {
  QByteArray bytes;
  bool ok = true;
  int badIndex = -1;  // position of the bad piece among the kept pieces, from 0
  QString badPiece;
  // "Command Error!<index>|<piece>", the text of the error box.
  QString errorText() const;
};

// "0x" removed, line breaks and commas become spaces, then space-separated hexadecimal pieces;
// each piece gives its low 8 bits ("1234" -> 34).
HexSendBytes CreateSendByteArray(const QString &pageText);

// Send bytes of a text page: the text in the ANSI code page, every line break as CR LF (the
// editor's own line breaks are single LFs). The hexadecimal view shows exactly these bytes.
QByteArray TextPageBytes(const QString &pageText);

// Text page to hexadecimal page: ToHexDisplay(TextPageBytes(text)). "AB" -> "41 42 ".
QString TextToHexPage(const QString &pageText);

// Hexadecimal page back to text. Pieces are read leniently (a character that is no hexadecimal
// digit counts as 0); a value of 127 or more starts a two-byte character whose two pieces must
// be strict hexadecimal numbers. A last such piece with no partner becomes a single byte. The
// bytes are decoded in the ANSI code page. A two-byte piece that is not a number fails with
// `ok` false and the page should stay as it is.
struct HexPageText {
  QString text;
  bool ok = true;
  QString badPiece;
};
HexPageText HexPageToText(const QString &pageText);

// Key filter of the page editors: in hexadecimal mode only 0-9, A-F, a-f, space, Backspace (8),
// Enter (13) and 127 pass; in text mode everything passes.
bool IsConsoleKeyAllowed(QChar typed, bool hexMode);

// Page text for a loaded command file. Hexadecimal mode: the file's bytes in display form.
// Text mode: UTF-8 or UTF-16 text when the file starts with a byte-order mark, else the ANSI
// code page; lines (ended by CR LF, LF or CR) joined by CR LF, with one after the last line.
QString CommandFileToPage(const QByteArray &contents, bool hexMode);
// The largest command file a page is filled from (its hexadecimal form is three times as long).
inline constexpr qint64 kLargestCommandFile = 4LL * 1024 * 1024;

// A count typed by the user (a read length, labelctl's send --read N with the limit
// ops::kMaxConsoleRead): decimal digits with blanks around them, from 0 to `maxCount`. Nothing
// for any other text and for a larger number, which is refused rather than cut or wrapped.
std::optional<int> ParseBoundedCount(const QString &text, int maxCount);

// Received bytes in display form. Appending costs only the new bytes, so a long session of
// cyclic reads stays fast; the view inserts the returned piece at its end.
class ReceivedHexLog {
 public:
  QString append(const QByteArray &bytes);
  const QString &text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  QString text_;
};

}  // namespace diag
