// The file manager window: its lists, actions, storage line and downloads, against a small
// scripted printer (the fake device) and end to end against the virtual printer.
#include "windows/storage/file_manager_window.h"

#include "storage/picture_reference.h"
#include "storage/storage_figures.h"
#include "storage_commands.h"
#include "support/fakes.h"
#include "support/live_printer.h"
#include "support/modal.h"
#include "windows/main/main_window.h"

#include <QComboBox>
#include <QProgressBar>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// The seven bytes that open the variable-protocol lines. The fake printer matches on them and
// newLines() strips them, so expectations can be written as bare commands such as getval "dpi".
const QByteArray kLinePrefix("\x1B\x1C& V1 ");

// A variable-protocol printer that answers getval lines from `vars` (a name not there gets no
// answer at all) and nothing else.
struct FileManagerWindowTest : ::testing::Test {
  // The order matters: t is built from app.path(), and members are destroyed in reverse, so the
  // window goes before the context it was built on and before the vars its exchanges read.
  TempAppFolder app;
  TestContext t{app.path()};
  // The capacities are asked for when the window is shown and after deletes, dpi when a picture is
  // downloaded. A test that changes a value has to do so before that exchange.
  QMap<QString, QByteArray> vars{{"use_capacity", "1234567"}, {"remain_capacity", "2345678"}, {"dpi", "300"}};
  std::unique_ptr<FileManagerWindow> w;

  void SetUp() override {
    t.ctx->Start({"prog", "-EN"}, 1033);
    t.ctx->current = {"KV-U410", t.ctx->SdkModelFor("KV-U410"), "NET,127.0.0.1", CommandSet::Tspl};
    ASSERT_EQ(MakePrinterObject(*t.ctx), 0);
    // Only getval lines get a reply. Delete, print, setval and download lines go unanswered, so in
    // this fixture a download never receives its "OK" and ends at the start step.
    t.devices.onWrite = [this](FakeDeviceFactory &f, const QByteArray &bytes) {
      const QByteArray getval = kLinePrefix + "getval \"";
      if (!bytes.startsWith(getval)) return;
      const QString name = QString::fromLatin1(bytes.mid(getval.size()).chopped(3));  // "name" CR LF
      // The NUL ends the reply. An empty value therefore still sends one byte, which is what
      // separates an empty answer from no answer at all.
      if (vars.contains(name)) f.reply(vars.value(name) + '\0');
    };
  }
  // Showing the window already asks for both storage figures, so tests that compare later lines
  // first call newLines() to drop those two.
  void open() {
    w = std::make_unique<FileManagerWindow>(*t.ctx);
    w->show();
  }
  // Looks a child up by object name and type. The result is null if either does not match, so
  // anything but a push button needs its type spelled out.
  template <class T = QPushButton>
  T *control(const char *name) const {
    return w->findChild<T *>(name);
  }
  // QPushButton::click() does nothing on a disabled button. Controls in the disabled panes
  // therefore need their handler called directly, as the template test does.
  void click(const char *name) { control(name)->click(); }
  QStringList listed(const char *name) const {
    QStringList texts;
    auto *list = control<QListWidget>(name);
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
  }
  void selectRow(const char *list, int row) { control<QListWidget>(list)->item(row)->setSelected(true); }
  // The variable lines written since the last call, without their prefix and line end.
  QStringList newLines() {
    // Writes without the prefix are left out of the result but still counted in seen_, so none is
    // looked at again by the next call. The two bytes cut at the end are CR LF.
    QStringList lines;
    const auto writes = t.devices.writes();
    for (qsizetype i = seen_; i < writes.size(); ++i)
      if (writes[i].startsWith(kLinePrefix)) lines << QString::fromLatin1(writes[i].mid(kLinePrefix.size()).chopped(2));
    seen_ = writes.size();
    return lines;
  }
  bool portOpen() { return t.devices.isOpen(); }
  // A picture file in the test's folder.
  QString picture(const QString &name, int width, int height) {
    const QString path = app.path() + name;
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(picture_reference::Pattern(width, height).save(path, "PNG"));
    return path;
  }
  // The answer has to be queued before the click, because Button7 asks for the file at once and
  // takes the queued path.
  void choose(const QString &path, const char *factor = "1.0") {
    t.files.answers.push_back(path);
    click("Button7");
    control<QComboBox>("cmbImageTimes")->setCurrentText(factor);
  }

 private:
  // Index of the first device write that newLines() has not looked at yet.
  qsizetype seen_ = 0;
};
}  // namespace

TEST_F(FileManagerWindowTest, OpensWithTheStorageLineThePortHeldAndOnlyThePicturePaneEnabled) {
  open();
  EXPECT_EQ(w->windowTitle(), QString("File Manager"));
  EXPECT_EQ(newLines(), QStringList({"getval \"use_capacity\"", "getval \"remain_capacity\""}));
  auto *space = control<QLabel>("lblSpace_File");
  EXPECT_TRUE(space->isVisibleTo(w.get()));
  // The used figure is asked for first, yet the text puts the free one first: {0} takes 2345678
  // and {1} takes 1234567.
  EXPECT_EQ(space->text(), storage::StorageLine("Free: {0}    Used: {1}", "2345678", "1234567"));
  EXPECT_EQ(w->remainingCapacity(), 2345678);
  EXPECT_TRUE(portOpen());

  EXPECT_EQ(control("btnDLFile")->text(), QString("Download"));
  EXPECT_FALSE(control<QComboBox>("cmbFileType")->isEnabled());
  EXPECT_FALSE(control<QComboBox>("cmbPPL")->isVisibleTo(w.get()));
  EXPECT_FALSE(control<QProgressBar>("ProgressBar2")->isVisibleTo(w.get()));
  for (const char *name : {"lsbTemplate", "btnGetAllTmp", "btnDelAllTmp", "lsbAutoTmp", "btnGetAutoTmp", "btnSwitchAutoform"})
    EXPECT_FALSE(w->findChild<QWidget *>(name)->isEnabled()) << name;
  for (const char *name : {"lsbImage", "btnGetAllImage", "btnPrintImage", "btnDelCurImage", "btnDelAllImage", "btnDLFile"})
    EXPECT_TRUE(w->findChild<QWidget *>(name)->isEnabled()) << name;

  w->reject();
  // The empty operation serves only as a wait: when RunNow returns, the release started by
  // reject() is done and the port can be checked.
  t.ctx->RunNow<Status>(t.ctx->current, [](PrinterLink &) { return Status(); });  // after the release
  EXPECT_FALSE(portOpen());  // the window's port goes with it
  EXPECT_TRUE(t.messages.shown.isEmpty());
}

TEST_F(FileManagerWindowTest, UnansweredOrUnreadableFiguresLeaveTheLine) {
  // Removed before open(), since the first reading happens while the window is being shown. A
  // missing reply hides the line without a message; the reply that is not a number, further down,
  // is reported.
  vars.remove("remain_capacity");
  open();
  EXPECT_FALSE(control<QLabel>("lblSpace_File")->isVisibleTo(w.get()));
  EXPECT_EQ(w->remainingCapacity(), std::nullopt);
  EXPECT_TRUE(t.messages.shown.isEmpty());

  vars.insert("remain_capacity", "12ab");
  EXPECT_FALSE(w->GetSpace());
  EXPECT_EQ(t.messages.texts(), QStringList({"'12ab' is not a valid integer value"}));
  EXPECT_EQ(w->remainingCapacity(), std::nullopt);
}

TEST_F(FileManagerWindowTest, PictureListKeepsItsEmptyLastEntryAndANoReplyChangesNothing) {
  open();
  newLines();
  // The trailing comma makes three pieces, the last one empty, and the window lists that piece as
  // an entry of its own.
  vars.insert("bitmaps", "a.bmp,b.bmp,");
  click("btnGetAllImage");
  EXPECT_EQ(listed("lsbImage"), QStringList({"a.bmp", "b.bmp", ""}));
  EXPECT_EQ(newLines(), QStringList({"getval \"bitmaps\""}));
  EXPECT_FALSE(portOpen());  // released after a list

  // Neither case is taken as an empty list: the three entries stay, no message appears and, unlike
  // after a list that arrived, the port is not released.
  for (const bool answers : {false, true}) {  // no answer at all, then an empty one
    if (answers) vars.insert("bitmaps", "");
    else vars.remove("bitmaps");
    click("btnGetAllImage");
    EXPECT_EQ(listed("lsbImage"), QStringList({"a.bmp", "b.bmp", ""}));
    EXPECT_TRUE(portOpen()) << "the port stays held";
  }
  EXPECT_TRUE(t.messages.shown.isEmpty());
}

TEST_F(FileManagerWindowTest, DeleteAllSendsOneLinePerEntryInListOrder) {
  vars.insert("bitmaps", "a.bmp,b.bmp,");
  open();
  click("btnGetAllImage");
  newLines();
  // A question takes one queued answer, and with none queued it counts as declined. A delete that
  // should go out needs its answer queued before the click.
  t.messages.confirmAnswers = {true};
  click("btnDelAllImage");
  // Then the figures again.
  EXPECT_EQ(newLines(), QStringList({"do \"delete\" \"bitmaps\" \"a.bmp\"", "do \"delete\" \"bitmaps\" \"b.bmp\"",
                                     "do \"delete\" \"bitmaps\" \"\"", "getval \"use_capacity\"", "getval \"remain_capacity\""}));
  // Three delete lines went out but the question speaks of 2: the empty entry is sent like the
  // others, yet not counted as a file.
  EXPECT_EQ(t.messages.texts(), QStringList({"Delete all 2 stored files?"}));
  t.messages.shown.clear();
  EXPECT_TRUE(listed("lsbImage").isEmpty());
  EXPECT_FALSE(portOpen());

  // A line that does not go out stops the rest, and what was not deleted stays listed.
  click("btnGetAllImage");
  newLines();
  // One result per write: the delete of a.bmp succeeds, the one of b.bmp fails with -4. This is
  // set after the list was fetched, or that getval would use up the first result.
  t.devices.writeResults = {0, -4};
  t.messages.confirmAnswers = {true};
  click("btnDelAllImage");
  // The device records a failed write as well, so the line for b.bmp appears here although b.bmp
  // stays listed.
  EXPECT_EQ(newLines().mid(0, 2), QStringList({"do \"delete\" \"bitmaps\" \"a.bmp\"", "do \"delete\" \"bitmaps\" \"b.bmp\""}));
  EXPECT_EQ(listed("lsbImage"), QStringList({"b.bmp", ""}));
  EXPECT_EQ(t.messages.texts(), QStringList({"Delete all 2 stored files?", "Could not write to the printer:-4"}));
}

TEST_F(FileManagerWindowTest, PrintAndDeleteTheSelectedPictureOrSayNothingIsSelected) {
  vars.insert("bitmaps", "a.bmp,b.bmp,");
  open();
  click("btnGetAllImage");
  newLines();
  // No row is selected yet, so the handler stops at a notice and nothing is written, not even a
  // getval.
  click("btnPrintImage");
  ASSERT_EQ(t.messages.shown.size(), 1);
  EXPECT_EQ(t.messages.shown[0].kind, ShownMessage::Information);
  EXPECT_EQ(t.messages.shown[0].title, QString("Warning"));
  EXPECT_EQ(t.messages.shown[0].text, QString("Please select a picture first"));
  EXPECT_TRUE(newLines().isEmpty());

  selectRow("lsbImage", 1);
  click("btnPrintImage");
  EXPECT_EQ(newLines(), QStringList({"do \"print\" \"bitmaps\" \"b.bmp\""}));
  EXPECT_EQ(listed("lsbImage").size(), 3);
  selectRow("lsbImage", 0);
  t.messages.confirmAnswers = {true};
  click("btnDelCurImage");  // the printer answers nothing: the entry goes all the same
  // The window does not depend on the printer confirming a delete: once the line is written, the
  // entry is removed and both figures are read again.
  EXPECT_EQ(newLines(), QStringList({"do \"delete\" \"bitmaps\" \"a.bmp\"", "getval \"use_capacity\"", "getval \"remain_capacity\""}));
  EXPECT_EQ(t.messages.shown.last().text, QString("Delete a.bmp from the printer?"));
  EXPECT_EQ(listed("lsbImage"), QStringList({"b.bmp", ""}));
  EXPECT_FALSE(portOpen());
}

TEST_F(FileManagerWindowTest, FiguresAreReadAgainAfterADeleteAndAQuestionDeclinedSendsNothing) {
  vars.insert("bitmaps", "logo.bmp,b.bmp");
  // 838860 + 3355444 = 4194304 bytes, shown as 4.0 MB, of which 3.2 MB are free. The used share is
  // just under 20 percent and is cut, not rounded, hence the 19 on the bar.
  vars["use_capacity"] = "838860";
  vars["remain_capacity"] = "3355444";
  open();
  auto *figures = control<QLabel>("lblSpaceFigures");
  auto *bar = control<QProgressBar>("barSpaceUsed");
  EXPECT_EQ(figures->text(), QString("3.2 MB free of 4.0 MB"));
  EXPECT_EQ(bar->value(), 19);
  click("btnGetAllImage");
  newLines();

  // No answer to the question: nothing goes out, the list and the figures stay.
  selectRow("lsbImage", 1);
  click("btnDelCurImage");
  click("btnDelAllImage");
  t.files.answers.push_back(picture("logo.png", 8, 8));  // stored as logo.bmp, which is listed
  click("Button7");
  click("btnDLFile");
  EXPECT_TRUE(newLines().isEmpty());
  EXPECT_EQ(t.messages.texts(), QStringList({"Delete b.bmp from the printer?", "Delete all 2 stored files?",
                                             "The printer already holds logo.bmp. Replace it?"}));
  EXPECT_EQ(listed("lsbImage"), QStringList({"logo.bmp", "b.bmp"}));
  // A declined replacement must leave the button on Download; on Cancel, the next click would end
  // a session instead of starting a transfer.
  EXPECT_EQ(control("btnDLFile")->text(), QString("Download"));

  // Agreed: the delete goes out and the figures are read again.
  vars["use_capacity"] = "0";
  vars["remain_capacity"] = "4194304";
  selectRow("lsbImage", 1);
  t.messages.confirmAnswers = {true};
  click("btnDelCurImage");
  EXPECT_EQ(newLines(), QStringList({"do \"delete\" \"bitmaps\" \"b.bmp\"", "getval \"use_capacity\"",
                                     "getval \"remain_capacity\""}));
  EXPECT_EQ(figures->text(), QString("4.0 MB free of 4.0 MB"));
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(w->remainingCapacity(), 4194304);
}

TEST_F(FileManagerWindowTest, TemplatesAreShownWithoutTheirCommandSetAndSentByStoredName) {
  // The lists drop the middle part of a name, so the commands need the stored name kept beside the
  // shown one: b.prn is printed as b.epl.prn. Unlike in the picture list, the trailing comma adds
  // no empty entry.
  vars.insert("labels", "a.zpl.prn,b.epl.prn,");
  vars.insert("autoform", "auto.zpl.prn,");
  vars.insert("autoform_switch", "off");
  open();
  newLines();
  // The panes are disabled in the window; their handlers serve all the same.
  w->DoActive_Label(control("btnGetAllTmp"));
  EXPECT_EQ(listed("lsbTemplate"), QStringList({"a.prn", "b.prn"}));
  selectRow("lsbTemplate", 1);
  w->DoActive_Label(control("btnPrintTmp"));
  selectRow("lsbTemplate", 0);
  // Three answers for three questions: the two template deletes here and the automatic label's
  // delete at the end. Printing and switching ask nothing.
  t.messages.confirmAnswers = {true, true, true};
  w->DoActive_Label(control("btnDelCurTmp"));
  EXPECT_EQ(listed("lsbTemplate"), QStringList({"b.prn"}));
  w->DoActive_Label(control("btnDelAllTmp"));
  EXPECT_EQ(newLines(), QStringList({"getval \"labels\"", "do \"print\" \"labels\" \"b.epl.prn\"",
                                     "do \"delete\" \"labels\" \"a.zpl.prn\"", "getval \"use_capacity\"", "getval \"remain_capacity\"",
                                     "do \"delete\" \"labels\" \"b.epl.prn\"", "getval \"use_capacity\"", "getval \"remain_capacity\""}));

  w->DoActive_AutoTmp(control("btnGetAutoTmp"));
  EXPECT_EQ(listed("lsbAutoTmp"), QStringList({"auto.prn"}));
  // The caption names what a click will do, not the present state: the printer reported "off", so
  // the button offers to turn it on.
  EXPECT_EQ(control("btnSwitchAutoform")->text(), QString("Turn On Automatic Labels"));
  // The fake printer does not store the setval and no getval follows it, so the new caption comes
  // from what the window itself set.
  w->DoActive_AutoTmp(control("btnSwitchAutoform"));
  EXPECT_EQ(control("btnSwitchAutoform")->text(), QString("Turn Off Automatic Labels"));
  w->DoActive_AutoTmp(control("btnSwitchAutoform"));
  selectRow("lsbAutoTmp", 0);
  w->DoActive_AutoTmp(control("btnDeleteAutoTmp"));
  EXPECT_TRUE(listed("lsbAutoTmp").isEmpty());
  EXPECT_EQ(newLines(), QStringList({"getval \"autoform\"", "getval \"autoform_switch\"",
                                     "setval \"autoform_switch\" \"on\"", "setval \"autoform_switch\" \"off\"",
                                     "do \"delete\" \"autoform\" \"auto.zpl.prn\"", "getval \"use_capacity\"", "getval \"remain_capacity\""}));
  // Each delete named what it took; with one template left, delete-all named it.
  EXPECT_EQ(t.messages.texts(), QStringList({"Delete a.zpl.prn from the printer?", "Delete b.epl.prn from the printer?",
                                             "Delete auto.zpl.prn from the printer?"}));
}

TEST_F(FileManagerWindowTest, PictureIsConvertedCheckedAgainstTheDpiLimitAndAnnouncedAsBmp) {
  struct Case {
    const char *dpi;
    int width;
    const char *factor;
    const char *refusal;  // nothing: sent
  };
  // The factor in a refusal is the limit divided by the width, cut to one decimal: 1248 / 625 =
  // 1.9968 and 864 / 433 = 1.995 both give 1.9. Rounding up would suggest 2.0, the factor just
  // refused.
  const Case cases[] = {{"300", 624, "2.0", nullptr},  // 1248: the widest at 300 dpi
                        {"300", 625, "2.0",            // 1250
                         "The picture is 1250 dots wide; this printer takes at most 1248. Choose a smaller factor (up to 1.9 fits)."},
                        {"203", 432, "2.0", nullptr},  // 864 at every other resolution
                        {"203", 433, "2.0",
                         "The picture is 866 dots wide; this printer takes at most 864. Choose a smaller factor (up to 1.9 fits)."}};
  open();
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.dpi) + " " + std::to_string(c.width));
    // One window serves all the cases. The dpi is asked for at each of these downloads, so a new
    // value applies without reopening the window.
    vars.insert("dpi", c.dpi);
    t.messages.shown.clear();
    choose(picture("logo.png", c.width, 3), c.factor);
    newLines();
    click("btnDLFile");
    const QStringList lines = newLines();
    // value(0) yields an empty string for a missing line, so a request that was not sent fails the
    // comparison instead of reading past the end of the list.
    EXPECT_EQ(lines.value(0), QString("getval \"dpi\""));
    // This holds for the refused pictures too: the scaled bitmap is written before the width is
    // held against the limit, so the scratch file does not show that anything was sent.
    EXPECT_EQ(QImage(w->scratchBitmapPath()).width(), 2 * c.width);
    if (!c.refusal) {
      // Announced under its BMP name; this printer never says "OK".
      EXPECT_EQ(lines.value(1), QString("do \"download\" \"bitmaps\" \"logo.bmp\""));
      EXPECT_EQ(t.messages.texts(),
                QStringList({"Download failed: the printer did not answer as expected\nno reply to the start"}));
      // A download that fails once its start was sent keeps the button on Cancel. The extra click
      // brings it back to Download, which the next case needs.
      EXPECT_EQ(control("btnDLFile")->text(), QString("Cancel"));
      click("btnDLFile");  // the failed download's Cancel ends the session
    } else {
      // The one line is the dpi query: the refusal comes before the download line would be
      // written.
      EXPECT_EQ(lines.size(), 1);
      EXPECT_EQ(t.messages.texts(), QStringList({c.refusal}));
    }
    EXPECT_EQ(control("btnDLFile")->text(), QString("Download"));
    EXPECT_FALSE(portOpen());
  }
}

TEST_F(FileManagerWindowTest, DownloadRefusalsSayWhyAndSendNothing) {
  open();
  click("btnDLFile");  // no file chosen yet
  EXPECT_EQ(t.messages.texts(), QStringList({"Choose a file first."}));

  // Not a picture that can be read: the conversion's message with the reader's own below it.
  const QString broken = app.path() + "broken.PNG";
  // The extension says picture but the content is none, so it is the reading of the file that has
  // to fail.
  QFile f(broken);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a picture");
  f.close();
  t.messages.shown.clear();
  choose(broken);
  click("btnDLFile");
  ASSERT_EQ(t.messages.shown.size(), 1);
  EXPECT_EQ(t.messages.shown[0].kind, ShownMessage::Error);
  EXPECT_TRUE(t.messages.shown[0].text.startsWith("Could not convert the picture\n")) << t.messages.shown[0].text.toStdString();
  // The reader's own wording is not fixed here; the greater length only proves that something
  // follows the first line.
  EXPECT_GT(t.messages.shown[0].text.size(), QString("Could not convert the picture\n").size());
  EXPECT_EQ(control("btnDLFile")->text(), QString("Download"));

  vars.insert("dpi", "300dpi");
  t.messages.shown.clear();
  choose(picture("photo.jpeg.png", 10, 10));
  click("btnDLFile");
  EXPECT_EQ(t.messages.texts(), QStringList({"'300dpi' is not a valid integer value"}));
  EXPECT_EQ(control("btnDLFile")->text(), QString("Download"));

  // Larger than the free storage: the printer is not asked to start.
  vars.insert("dpi", "203");
  vars.insert("remain_capacity", "100");
  // The download is held against the last figure the window read, not a fresh one, so the new
  // value has to be fetched first. The single getval expected below shows that no capacity is
  // asked for again.
  ASSERT_TRUE(w->GetSpace());
  t.messages.shown.clear();
  newLines();
  click("btnDLFile");
  ASSERT_EQ(t.messages.shown.size(), 1);
  EXPECT_EQ(t.messages.shown[0].kind, ShownMessage::Error);
  EXPECT_EQ(t.messages.shown[0].title, QString("Warning"));
  // The file's size is rounded up and the free space down: a file of up to 1024 bytes reads 1 KB,
  // while 100 free bytes read 0 KB. The message can then not look as if the file fitted.
  EXPECT_EQ(t.messages.shown[0].text,
            QString("The file needs 1 KB; the printer has 0 KB free. Delete stored fonts or pictures first."));
  EXPECT_EQ(newLines(), QStringList({"getval \"dpi\""}));
  EXPECT_FALSE(portOpen());
  // Refused before the printer was asked: the window is ready for the next download, no bar left.
  EXPECT_EQ(control("btnDLFile")->text(), QString("Download"));
}

namespace {
// The window against the virtual printer over TCP, opened from the main window in service mode.
struct FileManagerLive : ::testing::Test {
  // Destruction runs in reverse: the main window goes first, then the context, then the virtual
  // printer they talk to, and the folder last.
  TempAppFolder app;
  std::unique_ptr<LivePrinter> sim;
  std::unique_ptr<TestContext> t;
  std::unique_ptr<MainWindow> main;

  void start(const char *profileName) {
    // The list file needs the address from net(), and it has to be written before the context and
    // the main window are built, so that they find this printer in it.
    sim = std::make_unique<LivePrinter>(profileName);
    ASSERT_TRUE(sim->start());
    app.writeFile("files/PrinterList.txt", ("KV-U410|NET|" + sim->net() + "\r\n").toUtf8());
    t = std::make_unique<TestContext>(app.path(), true);
    main = std::make_unique<MainWindow>(*t->ctx, QStringList{"labeltool", "--service", "-EN"}, 1033);
    main->show();
  }
};
}  // namespace

TEST_F(FileManagerLive, APictureChosenInServiceModeReachesThePrinterAsTheReferenceBmp) {
  start("memory-300");
  const QImage source = picture_reference::Pattern(40, 25);
  const QString path = app.path() + "logo.png";
  ASSERT_TRUE(source.save(path, "PNG"));
  // The queued answers are used in order, one for each press of Button7: logo.png first, then
  // wide.png and wider.png.
  t->files.answers.push_back(path);

  // Then one too wide for the printer at 2.0 (1400 of 1248 dots), and one too wide even at 1.0:
  // refused with the way out, and the window ready again with no bar left over.
  const QString wide = app.path() + "wide.png", wider = app.path() + "wider.png";
  // At 2.0 the two become 1400 and 6000 dots wide. 1248 / 700 = 1.78 gives the 1.7 in the first
  // message; 3000 exceeds 1248 even at 1.0, so the second message offers no factor.
  ASSERT_TRUE(picture_reference::Pattern(700, 4).save(wide, "PNG"));
  ASSERT_TRUE(picture_reference::Pattern(3000, 4).save(wider, "PNG"));
  t->files.answers.push_back(wide);
  t->files.answers.push_back(wider);

  QStringList listedAfter, messages;
  QString space, progress, captionAfterRefusal;
  // Starts as true so that the last check fails if the callback never gets to set it.
  bool barAfterRefusal = true;
  // Has to be in place before Button2 is clicked, because that click does not return until the
  // dialog is closed. What the later checks need is copied out, as the dialog is over by then.
  ModalAnswer answer([&](QDialog *d) {
    auto *w = static_cast<FileManagerWindow *>(d);
    w->findChild<QPushButton *>("Button7")->click();
    w->findChild<QComboBox *>("cmbImageTimes")->setCurrentText("2.0");
    // Returns only when the transfer has ended, so the list, the storage line and the progress can
    // be read straight after it.
    w->btnDLFileClick();
    auto *list = w->findChild<QListWidget *>("lsbImage");
    for (int i = 0; i < list->count(); ++i) listedAfter << list->item(i)->text();
    space = w->findChild<QLabel *>("lblSpace_File")->text();
    progress = w->findChild<QLabel *>("Label1")->text() + " " + w->findChild<QLabel *>("Label2")->text();
    // A finished download leaves its bar visible, whereas a refused one must not; barAfterRefusal
    // below records the second case.
    EXPECT_TRUE(w->findChild<QProgressBar *>("ProgressBar2")->isVisible());

    // Choosing another file leaves the factor at 2.0, so it is not set again here.
    for (int i = 0; i < 2; ++i) {
      w->findChild<QPushButton *>("Button7")->click();
      w->btnDLFileClick();
    }
    captionAfterRefusal = w->findChild<QPushButton *>("btnDLFile")->text();
    barAfterRefusal = w->findChild<QProgressBar *>("ProgressBar2")->isVisible();
  }, 30000);
  main->findChild<QPushButton *>("Button2")->click();
  EXPECT_EQ(answer.opened(), QString("FileManagerWindow"));
  EXPECT_EQ(t->messages.texts().value(0), QString("Download finished."));
  EXPECT_EQ(t->messages.texts().value(1),
            "The picture is 1400 dots wide; this printer takes at most 1248. Choose a smaller factor (up to 1.7 fits).");
  EXPECT_EQ(t->messages.texts().value(2),
            "The picture is 6000 dots wide; this printer takes at most 1248. Make the picture at most 1248 dots wide first.");
  EXPECT_EQ(captionAfterRefusal, QString("Download"));
  EXPECT_FALSE(barAfterRefusal);

  const auto bmp = sim->stored("bitmaps", "logo.bmp");
  ASSERT_TRUE(bmp);
  // An empty result means no difference was found. The expected 80 x 50 is the 40 x 25 source
  // doubled.
  EXPECT_EQ(picture_reference::CompareWithReference(*bmp, source, 80, 50), QString());
  EXPECT_EQ(listedAfter, QStringList({"logo.bmp", ""}));  // the list fetched after the transfer
  // A packet carries 1024 bytes of the file and one more takes the rest: 12054 bytes would make 11
  // + 1 = 12. An exact multiple gets the extra packet too, so 2048 bytes count as 3.
  const qint64 packets = bmp->size() / 1024 + 1;
  EXPECT_EQ(progress, QString("%1 KB / %1 KB").arg(packets));
  EXPECT_TRUE(space.startsWith("Free: ")) << space.toStdString();
  EXPECT_TRUE(sim->log().contains(QString("bitmaps \"logo.bmp\" stored: %1 bytes in %2 packets").arg(bmp->size()).arg(packets)))
      << sim->log().join('\n').toStdString();
}

TEST_F(FileManagerLive, CancelLeavesNoPartialPictureAndThePrinterReady) {
  start("memory");
  const QString path = app.path() + "big.png";
  ASSERT_TRUE(picture_reference::Pattern(400, 300).save(path, "PNG"));  // 360 KB: some seconds of packets
  t->files.answers.push_back(path);
  QString captionWhileRunning, captionAfter;
  QStringList listedAfter;
  ModalAnswer answer([&](QDialog *d) {
    auto *w = static_cast<FileManagerWindow *>(d);
    w->findChild<QPushButton *>("Button7")->click();
    auto *button = w->findChild<QPushButton *>("btnDLFile");
    // Scheduled beforehand, because btnDLFileClick() below does not return while the transfer
    // runs; the timer fires from inside that call. With w as its context object, it cannot fire
    // once the window is destroyed.
    QTimer::singleShot(400, w, [&, w, button] {
      captionWhileRunning = button->text();
      EXPECT_TRUE(w->transferRunning());
      EXPECT_TRUE(button->isEnabled());
      EXPECT_FALSE(w->findChild<QPushButton *>("btnGetAllImage")->isEnabled());  // no list exchange meanwhile
      // The button that started the transfer also cancels it, which is why it has to stay enabled
      // while the list button is not.
      button->click();
    });
    w->btnDLFileClick();
    captionAfter = button->text();
    // The printer answers the next command.
    w->findChild<QPushButton *>("btnGetAllImage")->click();
    auto *list = w->findChild<QListWidget *>("lsbImage");
    for (int i = 0; i < list->count(); ++i) listedAfter << list->item(i)->text();
  }, 30000);
  main->findChild<QPushButton *>("Button2")->click();
  EXPECT_EQ(captionWhileRunning, QString("Cancel"));
  EXPECT_EQ(captionAfter, QString("Download"));
  EXPECT_EQ(t->messages.texts(), QStringList({"Cancelled — nothing was stored"}));
  EXPECT_FALSE(sim->stored("bitmaps", "big.bmp"));
  // This logo.bmp was in the virtual printer's memory from the start; what counts is that big.bmp
  // is not listed beside it.
  EXPECT_EQ(listedAfter, QStringList({"logo.bmp", ""}));
  // Stopping the packets is not all a cancel does: a delete for the name being stored goes out
  // too, and the printer's log shows it carried out.
  EXPECT_TRUE(sim->log().contains("do \"delete\" \"bitmaps\" \"big.bmp\": deleted \"big.bmp\""))
      << sim->log().join('\n').toStdString();
}
