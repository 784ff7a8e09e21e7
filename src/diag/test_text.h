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

// Double quotes in a TEXT field written with the TSPL escape \["], so they print as typed
// instead of ending the field.
QString EscapeTsplText(const QString &line);

// The label as separate writes: CLS, SIZE, one TEXT per typed line (also empty ones, and one
// after a final line break) 54 dots apart from y = 10, then PRINT 1. Vector-font models use the
// magnification 50,50 instead of 1,1. Width and height are the boxes' texts, trimmed here.
QList<QByteArray> BuildLabelWrites(const QString &text, const QString &width, const QString &height,
                                   bool vectorFont);

// Plain text for one write by command set: CPCL (3) text + CR LF, ZPL (4) the text in one field
// of a label, any other kind text + LF.
QByteArray BuildPlainTextData(const QString &text, CommandSet set);

}  // namespace diag
