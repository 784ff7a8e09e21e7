#pragma once
// The font window's rules: the font numbers offered, the rows of the printer's "fonts" reply,
// the name a downloaded font is stored under, and the test label printed in a stored font.
// Also the character sets of the user-font download.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace storage {

inline const QString kFontsKind = QStringLiteral("fonts");

// "V01" to "V99".
QStringList FontNumbers();

struct FontRow {
  QString number;    // the first three characters of a piece
  QString fileName;  // the rest
  bool operator==(const FontRow &) const = default;
};

// One row per piece of the reply cut at "," (an empty piece gives an empty row). An empty reply
// gives nothing: the window keeps the rows it shows.
std::optional<QList<FontRow>> ParseFontList(const QString &reply);

// Stored name of a downloaded font: the font number chosen when the file was picked (may be
// empty) followed by the file's name without folders ("V07" + ".../simhei.ttf" -> "V07simhei.ttf").
QString FontPrinterSideName(const QString &fontNumber, const QString &chosenPath);

// The test label in ANSI with CR LF line ends: "^XA", "^A@N,50,50,R:" + number + file name,
// "^FO100,100", the text's field (see zpl::TextField; its line breaks sent as CR LF), "^XZ".
QByteArray BuildFontTestLabel(const FontRow &font, const QString &text);

// The character sets of the user-font download, as listed, and the argument of
// "userfont_download" for one of them (lower case: "GBK" goes as "gbk").
QStringList UserFontCharsets();
QString UserFontDownloadArgument(const QString &charset);

}  // namespace storage
