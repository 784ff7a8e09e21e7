/*
 * Checks the helpers that turn a printer's text replies into names for display and local paths
 * into names for the printer. Replies are comma-separated and may end in a comma, so the list
 * parsers differ in what they do with the last piece. An empty reply or an unusable resolution
 * gives nullopt rather than an empty or zero value. Only the scratch path touches the disk.
 */
#include "storage/file_manager.h"

#include "support/fakes.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace storage;

// A trailing comma yields an empty last name, which is kept here.
TEST(ParseItemList, EveryPieceIncludingAnEmptyLastOneAndNothingForAnEmptyReply) {
  EXPECT_EQ(ParseItemList("a.bmp,b.bmp,"), (QStringList{"a.bmp", "b.bmp", ""}));
  EXPECT_EQ(ParseItemList("a.bmp"), (QStringList{"a.bmp"}));
  EXPECT_EQ(ParseItemList(""), std::nullopt);
}

// The last piece is left out of the listed names even when it is a real name, so a reply without a
// trailing comma lists nothing; storedNames still has it.
TEST(ParseTemplateList, StoredNamesWholeAndAllButTheLastShown) {
  const auto list = ParseTemplateList("a.zpl.prn,b.zpl.prn,");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->storedNames, (QStringList{"a.zpl.prn", "b.zpl.prn", ""}));
  EXPECT_EQ(list->listedNames, (QStringList{"a.zpl.prn", "b.zpl.prn"}));
  EXPECT_EQ(list->shownNames, (QStringList{"a.prn", "b.prn"}));

  const auto one = ParseTemplateList("a.zpl.prn");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->storedNames, (QStringList{"a.zpl.prn"}));
  EXPECT_TRUE(one->listedNames.isEmpty());
  EXPECT_TRUE(one->shownNames.isEmpty());
  EXPECT_EQ(ParseTemplateList(""), std::nullopt);
}

// The last four characters stay and up to four before them go: "a.prn" loses its only other
// character and becomes ".prn", and "ab" has nothing to lose.
TEST(ShownTemplateName, DropsTheCommandSetPart) {
  const std::pair<const char *, const char *> cases[] = {
      {"label.zpl.prn", "label.prn"}, {"ab.epl.prn", "ab.prn"}, {"a.prn", ".prn"}, {"ab", "ab"}, {"", ""}};
  for (auto [stored, shown] : cases) EXPECT_EQ(ShownTemplateName(stored), shown) << stored;
}

// The last character goes whatever follows the name; the on/off test is case-sensitive.
TEST(ParseAutoform, ReplyWithoutItsLastCharacter) {
  const auto entry = ParseAutoform("auto.zpl.prn,");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->storedName, "auto.zpl.prn");
  EXPECT_EQ(entry->shownName, "auto.prn");
  EXPECT_EQ(ParseAutoform(""), std::nullopt);
  EXPECT_TRUE(IsAutoformOn("on"));
  EXPECT_FALSE(IsAutoformOn("off"));
  EXPECT_FALSE(IsAutoformOn("ON"));
}

// Only 300 gets the larger width; 600 gets the same as 203. Text that is not wholly a number has
// no width.
TEST(MaxPictureWidth, WiderAt300DotsPerInch) {
  EXPECT_EQ(MaxPictureWidth("300"), 1248);
  EXPECT_EQ(MaxPictureWidth("203"), 864);
  EXPECT_EQ(MaxPictureWidth("600"), 864);
  EXPECT_EQ(MaxPictureWidth("300dpi"), std::nullopt);
  EXPECT_EQ(MaxPictureWidth(""), std::nullopt);
}

// The folder is dropped and only the last extension replaced, so "my.photo.JPG" keeps its inner
// dot. The command set is put in lower case.
TEST(PrinterSideNames, PictureAsBmpAndTemplateWithItsCommandSet) {
  EXPECT_EQ(PicturePrinterSideName("/home/u/photo.jpeg"), "photo.bmp");
  EXPECT_EQ(PicturePrinterSideName("/home/u/logo.png"), "logo.bmp");
  EXPECT_EQ(PicturePrinterSideName("my.photo.JPG"), "my.photo.bmp");
  EXPECT_EQ(TemplatePrinterSideName("/home/u/label.prn", "ZPL"), "label.zpl.prn");
  EXPECT_EQ(TemplatePrinterSideName("label.prn", "TSPL"), "label.tspl.prn");
}

// The file name is appended directly, so the folder must end with a slash. Missing parent folders
// are made too.
TEST(ScratchBitmapPath, InTheFolderForConversionOutputMadeWhenMissing) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  EXPECT_EQ(ScratchBitmapPath(folder.path() + "/"), folder.path() + "/CBT.bmp");
  EXPECT_EQ(ScratchBitmapPath(folder.path() + "/cache/labeltool/"), folder.path() + "/cache/labeltool/CBT.bmp");
  EXPECT_TRUE(QFileInfo(folder.path() + "/cache/labeltool").isDir());
  // Under a plain file no folder can be made: no path, and the window says so.
  QFile plain(folder.path() + "/plain");
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  EXPECT_EQ(ScratchBitmapPath(folder.path() + "/plain/labeltool/"), QString());
  EXPECT_EQ(ScratchBitmapPath(QString()), QString());
}
