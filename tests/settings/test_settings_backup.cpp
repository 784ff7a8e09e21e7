// The settings backup file: what is written reads back as written, an edit or a missing value
// is noticed, and a file that is no backup or holds no whole block is not taken for one.
#include "settings/settings_backup.h"

#include <gtest/gtest.h>

namespace {

BackupContent VariableBackup() {
  return {"KV-A410", "ZQA", "ZQA", QString("V1.2"), {"var.density=8", "var.bt_name=My=Prn"}, {}};
}

}  // namespace

TEST(SettingsBackup, WrittenFileReadsBackWithItsValuesAndAMatchingChecksum) {
  const QByteArray text = BackupText(VariableBackup());
  EXPECT_TRUE(text.startsWith("# labelctl parameter backup\nmodel=KV-A410\nform=ZQA\nlayout=ZQA\nfirmware=V1.2\n"));
  EXPECT_TRUE(text.endsWith("\n"));
  const auto backup = ParseBackup(text, "b.bak");
  ASSERT_TRUE(backup);
  EXPECT_EQ(backup->path, "b.bak");
  EXPECT_EQ(backup->values.value("var.bt_name"), "My=Prn");  // everything after the first "=" is the value
  EXPECT_TRUE(backup->checksumMatches);
  EXPECT_TRUE(backup->notRead().isEmpty());
  EXPECT_EQ(DoubtAbout(*backup, "KV-A410"), BackupDoubt::None);
  // Line ends changed by a text editor on another system leave the content as it was.
  QByteArray crlf = text;
  crlf.replace("\n", "\r\n");
  EXPECT_TRUE(ParseBackup(crlf, "b.bak")->checksumMatches);
}

TEST(SettingsBackup, APartialBackupNamesWhatItLacksAndLeavesItOut) {
  BackupContent content = VariableBackup();
  content.firmware.reset();
  content.notRead = {"firmware", "var.speed"};
  const QByteArray text = BackupText(content);
  EXPECT_FALSE(text.contains("firmware="));
  EXPECT_TRUE(text.contains("# partial backup: these were not read and are not in it; restore it only with --force\n"
                            "partial=firmware, var.speed\nchecksum="));
  const auto backup = ParseBackup(text, "b.bak");
  ASSERT_TRUE(backup);
  EXPECT_EQ(backup->notRead(), QStringList({"firmware", "var.speed"}));
  EXPECT_FALSE(backup->values.contains("var.speed"));
}

// What makes a restore wait for --force, the first that holds winning.
TEST(SettingsBackup, DoubtsAreFoundInTheirOrder) {
  const QByteArray good = BackupText(VariableBackup());
  QByteArray edited = good;
  edited.replace("var.density=8", "var.density=9");
  QByteArray unchecked = good.left(good.indexOf("checksum="));
  QByteArray partialOther = BackupText({"KV-B200", "ZQA", "ZQA", {}, {}, {"firmware"}});
  partialOther.replace("ZQA", "ZQU");  // also edited: partial is still what is said first
  const struct {
    const char *what;
    QByteArray text;
    QString model;
    BackupDoubt doubt;
  } cases[] = {
      {"whole and unchanged", good, "KV-A410", BackupDoubt::None},
      {"another model", good, "KV-B200", BackupDoubt::OtherModel},
      {"edited", edited, "KV-B200", BackupDoubt::Edited},
      {"no checksum line", unchecked, "KV-B200", BackupDoubt::NoChecksum},
      {"partial", partialOther, "KV-A410", BackupDoubt::Partial},
  };
  for (const auto &c : cases) {
    const auto backup = ParseBackup(c.text, "b.bak");
    ASSERT_TRUE(backup) << c.what;
    EXPECT_EQ(DoubtAbout(*backup, c.model), c.doubt) << c.what;
  }
}

TEST(SettingsBackup, NoBackupAndNoWholeBlockAreNotTakenForOne) {
  EXPECT_FALSE(ParseBackup("model=KV-A410\n# labelctl parameter backup\n", "x"));
  EXPECT_FALSE(ParseBackup({}, "x"));

  ParamBlock block{};
  block[0] = kParamBlockMark;
  block[34] = 7;
  const QByteArray hex = QByteArray(reinterpret_cast<const char *>(block.data()), kParamBlockSize).toHex();
  auto withBlock = [](const QByteArray &h) {
    return *ParseBackup(BackupText({"KV-M730", "M73", "L1", {}, {"block=" + QString::fromLatin1(h)}, {}}), "b.bak");
  };
  const auto read = BackupBlock(withBlock(hex));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, block);
  EXPECT_FALSE(BackupBlock(withBlock(hex.left(hex.size() - 2))));  // a byte short
  EXPECT_FALSE(BackupBlock(withBlock("00" + hex.mid(2))));          // no block mark
}
