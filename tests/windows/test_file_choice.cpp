// Files into the download windows: each kind of file's chooser starts where that kind was last
// chosen from (kept in the program's settings), the template download takes several files at
// once, and files dropped on a window are taken as its Browse button takes them.
#include "base/console_snippets.h"
#include "base/program_settings.h"
#include "support/fakes.h"
#include "windows/storage/tspl_download_window.h"
#include "windows/storage/update_file_window.h"
#include "windows/storage/user_font_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
struct FileChoice : ::testing::Test {
  TempAppFolder app;
  TestContext t{app.path()};
  ProgramSettings settings() const { return t.ctx->settings(); }

  QString file(const QString &name) const {
    const QString path = app.path() + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return path;
  }
};

// Drags `urls` over `window` and drops them there; true when the window took them.
bool Drop(QWidget *window, const QList<QUrl> &urls) {
  QMimeData data;
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &drop);
  EXPECT_EQ(enter.isAccepted(), drop.isAccepted()) << "the drag and the drop were judged differently";
  return drop.isAccepted();
}

QList<QUrl> Local(const QStringList &paths) {
  QList<QUrl> urls;
  for (const QString &p : paths) urls << QUrl::fromLocalFile(p);
  return urls;
}
}  // namespace

TEST_F(FileChoice, EachKindKeepsItsFolderWhateverItsNameAndTheOtherSettingsStay) {
  QString error;
  ASSERT_TRUE(settings().setServiceMode(true, &error)) << error.toStdString();
  ASSERT_TRUE(SetConsoleSnippets(settings(), {{"status", "~!STATUS"}}, &error)) << error.toStdString();
  for (const QString &folder : {QStringLiteral("/home/ana/fonts"), QStringLiteral("/tmp/with space /and%25 percent"),
                                QStringLiteral("/tmp/line\nbreak=and [section]"), QStringLiteral("/srv/标签/フォント")}) {
    ASSERT_TRUE(settings().setLastFolder(FileKind::Fonts, folder, &error)) << error.toStdString();
    EXPECT_EQ(settings().lastFolder(FileKind::Fonts), folder);
  }
  ASSERT_TRUE(settings().setLastFolder(FileKind::UpdateFiles, "/opt/firmware", &error));
  // A folder too long for the file is not kept, and the one kept before stays.
  EXPECT_TRUE(settings().setLastFolder(FileKind::UpdateFiles, "/" + QString(3000, 'a'), &error));
  EXPECT_EQ(settings().lastFolder(FileKind::UpdateFiles), QString("/opt/firmware"));
  EXPECT_EQ(settings().lastFolder(FileKind::Fonts), QString("/srv/标签/フォント"));
  EXPECT_EQ(settings().lastFolder(FileKind::Pictures), QString());
  EXPECT_TRUE(settings().serviceMode());
  EXPECT_EQ(ConsoleSnippets(settings()).size(), 1);
}

TEST_F(FileChoice, AChooserStartsWhereItsKindWasLastChosenFrom) {
  UserFontWindow font(*t.ctx);
  UpdateFileWindow update(*t.ctx);
  TsplDownloadWindow templates(*t.ctx, tspl::Memory::Flash);
  t.files.answers = {"/data/fonts/gbk.bin", ""};
  font.Button2Click();
  font.Button2Click();  // cancelled: the folder stays
  t.files.answers = {""};
  update.Button2Click();  // another kind: nothing kept for it yet
  t.files.manyAnswers = {{"/data/labels/a.bas", "/data/labels/b.bas"}};
  templates.btnAddClick();
  font.Button2Click();
  templates.btnAddClick();
  EXPECT_EQ(t.files.folders, QStringList({"", "/data/fonts", "", "", "/data/fonts", "/data/labels"}));
  // Several files chosen at once all join the list, in the order chosen.
  EXPECT_EQ(templates.files(), QStringList({"/data/labels/a.bas", "/data/labels/b.bas"}));
  // A new run of the program starts there too.
  EXPECT_EQ(ProgramSettings(app.files() + ProgramSettings::kFileName).lastFolder(FileKind::Templates),
            QString("/data/labels"));
}

TEST_F(FileChoice, DroppedFilesAreTakenAsBrowseTakesThemAndOnlyThen) {
  const QString a = file("a.bas"), b = file("b.bas");
  TsplDownloadWindow templates(*t.ctx, tspl::Memory::Flash);
  UserFontWindow font(*t.ctx);
  auto *fontPath = font.findChild<QLineEdit *>("txtFileName");
  ASSERT_NE(fontPath, nullptr);
  EXPECT_FALSE(fontPath->acceptDrops()) << "a file dropped on the path field would be typed in as its address";

  EXPECT_TRUE(Drop(&templates, Local({a, b})));
  EXPECT_EQ(templates.files(), QStringList({a, b}));

  struct Case {
    const char *what;
    QList<QUrl> urls;
    bool browseEnabled;
  };
  const QList<Case> refused = {
      {"two files where one is taken", Local({a, b}), true},
      {"a folder", Local({QDir(app.path()).absolutePath()}), true},
      {"a file that is not local", {QUrl("https://127.0.0.1/gbk.bin")}, true},
      {"while Browse cannot be pressed", Local({a}), false},
  };
  for (const Case &c : refused) {
    font.findChild<QPushButton *>("Button2")->setEnabled(c.browseEnabled);
    EXPECT_FALSE(Drop(&font, c.urls)) << c.what;
    EXPECT_EQ(fontPath->text(), QString()) << c.what;
  }
  font.findChild<QPushButton *>("Button2")->setEnabled(true);
  EXPECT_TRUE(Drop(&font, Local({b})));
  EXPECT_EQ(fontPath->text(), b);
}
