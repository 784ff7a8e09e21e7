/*
 * Turns the printer's comma-separated replies into lists and yes/no answers, and derives the names
 * and limits used when a picture or template is sent. The template and autoform parsers both go
 * through ShownTemplateName, so a stored name is shown the same way in either. No state is kept
 * between calls, and ScratchBitmapPath is the only function that touches the disk.
 */
#include "storage/file_manager.h"

#include "storage/storage_figures.h"

#include <QDir>
#include <QFileInfo>

namespace storage {

std::optional<QStringList> ParseItemList(const QString &reply) {
  if (reply.isEmpty()) return std::nullopt;
  return reply.split(u',', Qt::KeepEmptyParts);
}

QString ShownTemplateName(const QString &storedName) {
  // QString::left with a negative count returns the whole string, hence the floor at 0: "a.prn"
  // (five characters) shows as ".prn", not "a.prn.prn".
  const qsizetype n = storedName.size();
  return storedName.left(std::max<qsizetype>(0, n - 8)) + storedName.right(4);
}

std::optional<TemplateList> ParseTemplateList(const QString &reply) {
  const auto pieces = ParseItemList(reply);
  if (!pieces) return std::nullopt;
  TemplateList list;
  list.storedNames = *pieces;
  // The reply's last piece is never listed.
  if (pieces->size() >= 2) list.listedNames = pieces->mid(0, pieces->size() - 1);
  for (const QString &name : list.listedNames) list.shownNames << ShownTemplateName(name);
  return list;
}

std::optional<AutoformEntry> ParseAutoform(const QString &reply) {
  if (reply.isEmpty()) return std::nullopt;
  AutoformEntry entry;
  entry.storedName = reply.left(reply.size() - 1);
  entry.shownName = ShownTemplateName(entry.storedName);
  return entry;
}

bool ListsStoredItem(const QString &listReply, const QString &storedName) {
  // Cutting first makes the match whole and case-sensitive: "a.prn" is not found in
  // "ba.prn,c.prn".
  return listReply.split(u',').contains(storedName);
}

bool IsAutoformOn(const QString &reply) { return reply == QStringLiteral("on"); }

std::optional<int> MaxPictureWidth(const QString &dpiReply) {
  const auto dpi = ParseIntegerReply(dpiReply);
  if (!dpi) return std::nullopt;
  return *dpi == 300 ? 1248 : 864;
}

QString PicturePrinterSideName(const QString &chosenPath) {
  return QFileInfo(chosenPath).completeBaseName() + QStringLiteral(".bmp");
}

QString TemplatePrinterSideName(const QString &chosenPath, const QString &commandSet) {
  QString name = QFileInfo(chosenPath).fileName();
  name.chop(3);
  return name + commandSet.toLower() + QStringLiteral(".prn");
}

QString ScratchBitmapPath(const QString &scratchFolder) {
  // mkpath also succeeds when the folder already exists, so repeated calls give the same path.
  if (scratchFolder.isEmpty() || !QDir().mkpath(scratchFolder)) return {};
  return QDir(scratchFolder).filePath(kScratchBitmapName);
}

}  // namespace storage
