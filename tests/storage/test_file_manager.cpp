#include "storage/file_manager.h"

#include "support/fakes.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace storage;

TEST(ParseItemList, EveryPieceIncludingAnEmptyLastOneAndNothingForAnEmptyReply) {
  EXPECT_EQ(ParseItemList("a.bmp,b.bmp,"), (QStringList{"a.bmp", "b.bmp", ""}));
  EXPECT_EQ(ParseItemList("a.bmp"), (QStringList{"a.bmp"}));
  EXPECT_EQ(ParseItemList(""), std::nullopt);
}

TEST(ParseTemplateList, StoredNamesWholeAndAllButTheLastShown) {
  const auto list = ParseTemplateList("a.zpl.prn,b.zpl.prn,");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->storedNames, (QStringList{"a.zpl.prn", "b.zpl.prn", ""}));
  EXPECT_EQ(list->shownNames, (QStringList{"a.prn", "b.prn"}));

  const auto one = ParseTemplateList("a.zpl.prn");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->storedNames, (QStringList{"a.zpl.prn"}));
  EXPECT_TRUE(one->shownNames.isEmpty());
  EXPECT_EQ(ParseTemplateList(""), std::nullopt);
}

TEST(ShownTemplateName, DropsTheCommandSetPart) {
  const std::pair<const char *, const char *> cases[] = {
      {"label.zpl.prn", "label.prn"}, {"ab.epl.prn", "ab.prn"}, {"a.prn", ".prn"}, {"ab", "ab"}, {"", ""}};
  for (auto [stored, shown] : cases) EXPECT_EQ(ShownTemplateName(stored), shown) << stored;
}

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

TEST(MaxPictureWidth, WiderAt300DotsPerInch) {
  EXPECT_EQ(MaxPictureWidth("300"), 1248);
  EXPECT_EQ(MaxPictureWidth("203"), 864);
  EXPECT_EQ(MaxPictureWidth("600"), 864);
  EXPECT_EQ(MaxPictureWidth("300dpi"), std::nullopt);
  EXPECT_EQ(MaxPictureWidth(""), std::nullopt);
}

TEST(PrinterSideNames, PictureAsBmpAndTemplateWithItsCommandSet) {
  EXPECT_EQ(PicturePrinterSideName("/home/u/photo.jpeg"), "photo.bmp");
  EXPECT_EQ(PicturePrinterSideName("/home/u/logo.png"), "logo.bmp");
  EXPECT_EQ(PicturePrinterSideName("my.photo.JPG"), "my.photo.bmp");
  EXPECT_EQ(TemplatePrinterSideName("/home/u/label.prn", "ZPL"), "label.zpl.prn");
  EXPECT_EQ(TemplatePrinterSideName("label.prn", "TSPL"), "label.tspl.prn");
}

TEST(ScratchBitmapPath, ProgramFolderWhenItCanBeWrittenElseTheUsersCache) {
  QTemporaryDir app, cache;
  ASSERT_TRUE(app.isValid() && cache.isValid());
  EXPECT_EQ(ScratchBitmapPath(app.path() + "/"), app.path() + "/CBT.bmp");
  const QByteArray saved = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
  // A folder that is not there cannot be written (a read-only one neither, but the tests may
  // run with rights that write anywhere).
  EXPECT_EQ(ScratchBitmapPath(app.path() + "/missing/"), cache.path() + "/labeltool/CBT.bmp");
  EXPECT_TRUE(QFileInfo(cache.path() + "/labeltool").isDir());
  if (saved.isNull()) qunsetenv("XDG_CACHE_HOME");
  else qputenv("XDG_CACHE_HOME", saved);
}
