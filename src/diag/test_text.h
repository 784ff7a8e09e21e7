#pragma once
// Test-text printing: the label window's size checks and its TSPL label, and the plain
// window's text wrapped for the printer's command language. Everything is bytes ready to write.
#include "link/command_set.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class ModelLists;

namespace diag {

inline constexpr int kMinLabelSize = 10;
inline constexpr int kMaxLabelHeight = 210;

// Largest printable width of a model in millimetres, as text: "56", "80" or "108" by the first
// paper-width list that holds the printer, else "48".
QString LargestPrintableWidth(const ModelLists &lists, const QString &printerName);

// The width range caption with its first "*" replaced: "(10-*)mm" -> "(10-48)mm".
QString WidthRangeCaption(const QString &caption, const QString &largestWidth);

// Key filter of the size boxes: digits, Backspace (8), Enter (13) and 127.
bool IsSizeKeyAllowed(QChar typed);

// Box text after leaving a size box: above the largest value it becomes the largest, below 10 it
// becomes "10", otherwise it stays as typed. No value when the trimmed text is not a decimal
// integer (empty, or too large): the box then keeps its text and the window reports the error.
std::optional<QString> ClampLabelWidth(const QString &boxText, int largestWidth);
std::optional<QString> ClampLabelHeight(const QString &boxText);

// True when nothing but blanks and control characters was typed.
bool IsBlankText(const QString &text);

// Why a test text cannot be printed: a control character that is not a line break, in the
// text (line and column from 1) or in a size box.
struct TextRefusal {
  enum class Where { Text, Width, Height };
  Where where = Where::Text;
  char16_t code = 0;
  int line = 1;
  int column = 1;
  bool operator==(const TextRefusal &) const = default;
};
// Language key of the message for a refused character in the text; its %1 is DescribeChar of
// the character, %2 the line and %3 the column.
inline constexpr const char *kRefusedCharKey = "_Err_TextControlChar";

// CR LF, LF and CR alone break lines; every other control character (below 0x20, DEL) is
// refused, TAB included: inside a TSPL TEXT field it has no glyph, and in the plain text it
// moves the print position to tab stops of the printer's own, so neither printout would show
// what was typed. Refusing it names the character and its place, and the user types blanks.
std::optional<TextRefusal> FindRefusedChar(const QString &text);

// Bytes ready to write, or why the text cannot be printed (then `bytes` is empty).
template <typename Bytes>
struct Printable {
  Bytes bytes;
  std::optional<TextRefusal> refused;
};

// The label as separate writes: CLS, SIZE, one TEXT per typed line (also empty ones, and one
// after a final line break) 54 dots apart from y = 10, then PRINT 1. Vector-font models use the
// magnification 50,50 instead of 1,1. Width and height are the boxes' texts, trimmed here; a
// control character in them is refused as well.
Printable<QList<QByteArray>> BuildTestLabel(const QString &text, const QString &width, const QString &height,
                                            bool vectorFont);

// Plain text for one write by command set. Every line break typed (CR LF, LF or CR alone) goes
// out as CR LF, as the console sends its lines. Then CPCL: the text + CR LF; ZPL: the text in one
// field of a label (escaped with "^FH" when it holds "^" or "~", so no typed text becomes a
// command); any other set: the text + LF.
Printable<QByteArray> BuildTestPlainText(const QString &text, CommandSet set);

// The message of a refusal: `pattern` is the text of kRefusedCharKey.
QString RefusalText(const QString &pattern, const TextRefusal &refusal);

}  // namespace diag
