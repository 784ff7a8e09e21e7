#pragma once
// The file manager's rules: the kinds of stored items, the printer's list replies, the largest
// picture width by resolution, and the names files are stored under.
#include <QString>
#include <QStringList>
#include <optional>

namespace storage {

inline const QString kBitmapsKind = QStringLiteral("bitmaps");
inline const QString kLabelsKind = QStringLiteral("labels");
inline const QString kAutoformKind = QStringLiteral("autoform");

// The "bitmaps" reply as list entries: every piece cut at ",", an empty last piece after a final
// comma included. An empty reply gives nothing: the window keeps its list.
std::optional<QStringList> ParseItemList(const QString &reply);

// Shown name of a stored template: without its last eight characters, followed by its last four
// ("label.zpl.prn" shows as "label.prn").
QString ShownTemplateName(const QString &storedName);

struct TemplateList {
  QStringList storedNames;  // every piece of the reply, in printer order
  QStringList listedNames;  // the stored names that are listed: every piece but the last; none for fewer than two
  QStringList shownNames;   // the listed names as shown
};
// The "labels" reply; nothing for an empty reply.
std::optional<TemplateList> ParseTemplateList(const QString &reply);

struct AutoformEntry {
  QString storedName;  // the reply without its last character
  QString shownName;
};
// The "autoform" reply; nothing for an empty reply.
std::optional<AutoformEntry> ParseAutoform(const QString &reply);
// Whether a list reply of any kind ("fonts", "bitmaps", "labels", "autoform") names a stored item:
// one of its pieces cut at "," is the whole name.
bool ListsStoredItem(const QString &listReply, const QString &storedName);

// "autoform_switch" answered "on".
bool IsAutoformOn(const QString &reply);

// Largest picture width for the "dpi" reply: 1248 dots at 300, else 864. Nothing when the reply is
// not an integer ("_Err_NotNumber", "%1" the reply).
std::optional<int> MaxPictureWidth(const QString &dpiReply);

// Name a picture is stored under: its file name up to the last "." followed by ".bmp"
// ("photo.jpeg" -> "photo.bmp"; the file sent is the converted bitmap).
QString PicturePrinterSideName(const QString &chosenPath);
// Name a template is stored under: its file name without the last three characters, then the
// command set in lower case and ".prn" ("label.prn" with "ZPL" -> "label.zpl.prn").
QString TemplatePrinterSideName(const QString &chosenPath, const QString &commandSet);

// Where the file manager converts a picture before sending it: "CBT.bmp" in the folder for
// conversion output (AppContext::ScratchFolder: the program's folder when it may be written, else
// the user's cache folder), made when missing. Empty when the folder cannot be made.
QString ScratchBitmapPath(const QString &scratchFolder);
inline const QString kScratchBitmapName = QStringLiteral("CBT.bmp");

}  // namespace storage
