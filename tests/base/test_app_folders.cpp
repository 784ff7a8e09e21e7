// Where the data files are read from and where written files go.
#include "base/app_folders.h"
#include "ops/app_context.h"
#include "base/program_settings.h"
#include "support/fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Gives each test its own temporary tree, with the program, the installed data, and the user's
// config and cache folders all below root. GoogleTest builds a new fixture for every test, so a
// change to env does not reach the next one. root has to stay declared before env, whose
// initializer uses its path.
struct FoldersFixture : ::testing::Test {
  QTemporaryDir root;
  FolderEnvironment env{QString(), root.path() + "/config", root.path() + "/cache"};

  // Creates missing parent folders as well, and accepts a folder that already exists. The result
  // ends in "/", so tests can append names to it directly.
  QString make(const QString &relative) const {
    QDir().mkpath(root.path() + "/" + relative);
    return root.path() + "/" + relative + "/";
  }
  // The folder must exist already. A failed ASSERT leaves only this helper, not the test that
  // called it; the file is closed on return, so its data can be read back at once.
  void write(const QString &relative, const QByteArray &data) const {
    QFile f(root.path() + "/" + relative);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  }
  // The marker keeps a file that cannot be opened apart from an empty one.
  QByteArray read(const QString &path) const {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
};
}  // namespace

TEST_F(FoldersFixture, APortableCopyReadsAndWritesBesideItself) {
  const QString bin = make("portable");
  // This folder beside the program is what makes the copy portable.
  make("portable/files");
  make("prefix/share/labeltool/files");  // an installed tree elsewhere changes nothing
  const AppFolders f = LocateFolders(bin, env);
  EXPECT_EQ(f.source, AppFolders::Source::BesideProgram);
  EXPECT_EQ(f.FilesFolder, bin + "files/");
  EXPECT_EQ(f.IconsFolder, bin + "icons/");
  EXPECT_EQ(f.WriteFolder, bin + "files/");
  EXPECT_EQ(f.ScratchFolder, bin);
  EXPECT_FALSE(f.inUserFolder());
}

TEST_F(FoldersFixture, AnInstalledProgramWritesToTheUsersFoldersEvenWhereItCouldWrite) {
  const QString bin = make("prefix/bin");
  // There is no files folder in prefix/bin, so the data is found from the program's folder through
  // ../share/labeltool.
  make("prefix/share/labeltool/files");
  const AppFolders f = LocateFolders(bin, env);
  EXPECT_EQ(f.source, AppFolders::Source::Installed);
  EXPECT_EQ(f.FilesFolder, root.path() + "/prefix/share/labeltool/files/");
  EXPECT_EQ(f.IconsFolder, root.path() + "/prefix/share/labeltool/icons/");
  // The temporary prefix is writable, yet the choice follows the kind of installation and not the
  // rights.
  EXPECT_EQ(f.WriteFolder, root.path() + "/config/labeltool/");
  EXPECT_EQ(f.ScratchFolder, root.path() + "/cache/labeltool/");
  EXPECT_TRUE(f.inUserFolder());
}

TEST_F(FoldersFixture, TheDataVariableWinsOverBothAndItsWritableFolderKeepsTheList) {
  const QString bin = make("prefix/bin");
  make("prefix/bin/files");
  // Both other places now hold a files folder, so the result below can only come from the
  // override.
  make("prefix/share/labeltool/files");
  const QString data = make("mine");
  make("mine/files");
  // Has to be set before LocateFolders() is called, which gets env as an argument.
  env.dataOverride = data;
  const AppFolders f = LocateFolders(bin, env);
  EXPECT_EQ(f.source, AppFolders::Source::Override);
  EXPECT_EQ(f.FilesFolder, data + "files/");
  EXPECT_EQ(f.IconsFolder, data + "icons/");
  EXPECT_EQ(f.WriteFolder, data + "files/");
}

TEST_F(FoldersFixture, AFilesFolderNamedOnTheCommandLineIsReadAndWrittenWhenWritable) {
  const QString bin = make("prefix/bin");
  make("prefix/share/labeltool/files");
  const QString other = make("other");
  const AppFolders f = LocateFolders(bin, env, other);
  EXPECT_EQ(f.FilesFolder, other);
  // The third argument moves only the files folder; the icons still come from the installed tree.
  EXPECT_EQ(f.IconsFolder, root.path() + "/prefix/share/labeltool/icons/");
  EXPECT_EQ(f.WriteFolder, other);
  // A folder that does not exist cannot be written: the list goes to the user's folder.
  EXPECT_EQ(LocateFolders(bin, env, root.path() + "/absent").WriteFolder, root.path() + "/config/labeltool/");
}

TEST_F(FoldersFixture, FirstRunCopiesTheShippedListAndSettingsOnceAndLeavesTheShippedFilesAlone) {
  const QString bin = make("prefix/bin");
  make("prefix/share/labeltool/files");
  const QByteArray shippedList("KV-M730|NET|NET,127.0.0.1\r\n\r\n");
  const QByteArray shippedSettings("[Settings]\r\nServiceMode=1\r\n");
  write("prefix/share/labeltool/files/PrinterList.txt", shippedList);
  write("prefix/share/labeltool/files/labeltool.ini", shippedSettings);
  const AppFolders f = LocateFolders(bin, env);
  QString error;
  // Creates the scratch folder and copies the shipped files; the checks that follow would mean
  // nothing if it failed, hence the ASSERT.
  ASSERT_TRUE(PrepareWriteFolder(f, &error)) << error.toStdString();
  EXPECT_TRUE(QFileInfo(f.ScratchFolder).isDir());
  EXPECT_EQ(read(f.WriteFolder + "PrinterList.txt"), shippedList);
  EXPECT_TRUE(ProgramSettings(f.WriteFolder + "labeltool.ini").serviceMode());

  // Both user files now differ from the shipped ones, so a second copy would show as KV-M730 in
  // the list or as service mode switched on again.
  write("config/labeltool/PrinterList.txt", "KV-B200|USB|USB\r\n");  // the user's own files
  ASSERT_TRUE(ProgramSettings(f.WriteFolder + "labeltool.ini").setServiceMode(false, &error));
  ASSERT_TRUE(PrepareWriteFolder(f, &error));
  EXPECT_EQ(read(f.WriteFolder + "PrinterList.txt"), QByteArray("KV-B200|USB|USB\r\n"));
  EXPECT_FALSE(ProgramSettings(f.WriteFolder + "labeltool.ini").serviceMode());
  // Neither the copying nor the user's changes may write back to the installed files.
  EXPECT_EQ(read(f.FilesFolder + "PrinterList.txt"), shippedList);
  EXPECT_EQ(read(f.FilesFolder + "labeltool.ini"), shippedSettings);
}

TEST_F(FoldersFixture, TheContextKeepsItsPrinterListInTheWriteFolder) {
  const QString bin = make("prefix/bin");
  make("prefix/share/labeltool/files");
  write("prefix/share/labeltool/files/CompanyPrinterList_Label.txt", "KV-M730\r\n");
  // Declared before ctx and so destroyed after it, which keeps the services there for as long as
  // ctx exists.
  TestContext t(bin);  // for its scripted services
  AppContext ctx(LocateFolders(bin, env), t.ctx->services);
  ctx.Start({"prog"}, 1033);
  EXPECT_EQ(ctx.CompanyPrinterNames, QStringList{"KV-M730"});
  // The write folder got no list beforehand, so the single entry is the default line made from the
  // given name.
  EXPECT_EQ(ctx.printerList().load("KV-M730").size(), 1);
  EXPECT_EQ(read(root.path() + "/config/labeltool/PrinterList.txt"), QByteArray("KV-M730|USB|USB\r\n"));
  // The installed folder is writable here too, so a list saved to the wrong place would be found
  // by this check.
  EXPECT_FALSE(QFile::exists(ctx.FilesFolder + "PrinterList.txt"));
  EXPECT_EQ(ctx.settings().path(), root.path() + "/config/labeltool/labeltool.ini");
}
