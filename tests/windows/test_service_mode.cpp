// The main window's service layout: which function buttons its grid shows, in which slots, how
// it differs from the normal layout, and that the choice is remembered between runs.
#include "base/program_settings.h"
#include "support/fakes.h"
#include "support/modal.h"
#include "windows/main/main_window.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {
struct ServiceMode : ::testing::Test {
  TempAppFolder app;
  std::unique_ptr<TestContext> t;
  std::unique_ptr<MainWindow> w;

  void SetUp() override {
    app.writeFile("files/PrinterList.txt",
                  "KV-U410|USB|USB\r\nKV-E58|USB|USB\r\nKV-M730|USB|USB\r\nKV-J580|USB|USB\r\n");
  }
  // Starts the program (again): a new context reads the files as a new run does.
  void start(QStringList args = {"labeltool"}) {
    w.reset();
    t = std::make_unique<TestContext>(app.path());
    w = std::make_unique<MainWindow>(*t->ctx, args, 1033);
    w->show();
  }
  void select(int row) {
    QTreeWidget *list = w->findChild<QTreeWidget *>("lvPrinterList");
    QTreeWidgetItem *item = list->topLevelItem(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
  }
  QPushButton *button(const QString &name) const { return w->findChild<QPushButton *>(name); }
  // The visible buttons of the function grid by slot (row * 2 + column).
  QStringList grid() const {
    auto *layout = static_cast<QGridLayout *>(w->findChild<QGroupBox *>("gpbFunction")->layout());
    QMap<int, QString> bySlot;
    for (int i = 0; i < layout->count(); ++i) {
      QWidget *b = layout->itemAt(i)->widget();
      if (!b || !b->isVisibleTo(w.get())) continue;
      int row = 0, col = 0, rs = 0, cs = 0;
      layout->getItemPosition(i, &row, &col, &rs, &cs);
      EXPECT_FALSE(bySlot.contains(row * 2 + col)) << "two buttons in slot " << row * 2 + col;
      bySlot.insert(row * 2 + col, b->objectName());
    }
    EXPECT_EQ(bySlot.isEmpty() ? 0 : bySlot.lastKey() + 1, bySlot.size()) << "a gap in the grid";
    return bySlot.values();
  }
  // Visible buttons outside the group box (the bottom row and the manage column).
  QStringList visibleOutsideGrid() const {
    QStringList names;
    for (QPushButton *b : w->findChildren<QPushButton *>())
      if (b->isVisibleTo(w.get()) && b->parentWidget() == w.get()) names << b->objectName();
    names.sort();
    return names;
  }
  QString settingsPath() const { return app.files() + ProgramSettings::kFileName; }
};

const QStringList kFixed = {"btnPrinterInformation", "btnPrintText", "btnPrintConfigInfo", "btnParameterSetting",
                            "btnModelTest", "btnFactorySetting"};
const QStringList kOutside = {"btnAddPrinter", "btnConnectTest", "btnDeletePrinter", "btnModifyPrinter", "btnQuit"};
}  // namespace

TEST_F(ServiceMode, DealerGridPlacesTheShownButtonsSlotBySlot) {
  start({"labeltool", "--service", "-EN"});
  ASSERT_TRUE(w->serviceMode());
  EXPECT_EQ(t->ctx->language.id(), QString("1033"));  // the language switch still counts behind --service
  EXPECT_EQ(button("Button2")->text(), QString("File Manager"));

  struct Case {
    int row;
    QStringList after;  // what follows the six fixed buttons
    int rows;
  };
  const Case cases[] = {
      // file manager and sensor graph lists, no font button; a variable-protocol printer (KV-U410)
      // has no template manager, the others here speak TSPL as far as is known and have it last
      {0, {"btnStartLearn", "Button2", "btnLabelSensorPrintImage", "btnCommandTest", "btnDFU"}, 6},
      // "NIsbtnStartLearn": auto-learn hidden, not disabled; its slot goes to the next button
      {1, {"btnCommandTest", "btnDFU", "btnTemplateManager"}, 5},
      // "IsbtnDLF" and "x1": the font button
      {2, {"btnStartLearn", "Button1", "btnCommandTest", "btnDFU", "btnTemplateManager"}, 6},
      {3, {"btnStartLearn", "Button1", "btnCommandTest", "btnDFU", "btnTemplateManager"}, 6},
  };
  for (const Case &c : cases) {
    select(c.row);
    EXPECT_EQ(grid(), kFixed + c.after) << t->ctx->current.PrinterName.toStdString();
    EXPECT_EQ(w->functionGridRows(), c.rows) << t->ctx->current.PrinterName.toStdString();
    EXPECT_EQ(visibleOutsideGrid(), kOutside) << "only btnQuit below the grid";
    for (const QString &name : grid()) EXPECT_TRUE(button(name)->isEnabled()) << name.toStdString();
  }
}

TEST_F(ServiceMode, NormalLayoutIsUnchangedAndTheToggleSwitchesBothWays) {
  start();
  ASSERT_FALSE(w->serviceMode());
  const QStringList normal = {"btnPrinterInformation", "btnPrintText", "btnPrintConfigInfo", "btnStartLearn",
                              "btnParameterSetting", "btnModelTest", "btnFactorySetting"};
  select(1);  // KV-E58
  EXPECT_EQ(grid(), normal);
  EXPECT_FALSE(button("btnStartLearn")->isEnabled());
  EXPECT_EQ(visibleOutsideGrid(), kOutside);

  QAction *toggle = w->findChild<QAction *>("actServiceMode");
  ASSERT_TRUE(toggle);
  EXPECT_EQ(toggle->text(), QString("Service Mode"));
  EXPECT_EQ(toggle->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  EXPECT_TRUE(w->actions().contains(toggle));  // in the window's context menu
  toggle->trigger();
  EXPECT_TRUE(w->serviceMode());
  EXPECT_EQ(grid(), kFixed + QStringList({"btnCommandTest", "btnDFU", "btnTemplateManager"}));

  toggle->trigger();
  EXPECT_FALSE(w->serviceMode());
  EXPECT_EQ(grid(), normal);
  EXPECT_TRUE(button("btnStartLearn")->isVisibleTo(w.get()));
  EXPECT_FALSE(button("btnStartLearn")->isEnabled());
  EXPECT_EQ(visibleOutsideGrid(), kOutside);
  select(2);  // KV-M730: the font button in slot 7
  EXPECT_EQ(grid(), normal + QStringList({"Button1"}));
  EXPECT_TRUE(t->messages.shown.isEmpty());
}

TEST_F(ServiceMode, TheChoiceIsRememberedAcrossARestartButTheSwitchIsNot) {
  start({"labeltool", "--service"});
  EXPECT_TRUE(w->serviceMode());
  EXPECT_FALSE(QFile::exists(settingsPath()));  // --service is for this run only

  start();
  EXPECT_FALSE(w->serviceMode());
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(w->serviceMode());
  EXPECT_TRUE(ProgramSettings(settingsPath()).serviceMode());

  start();
  EXPECT_TRUE(w->serviceMode());
  EXPECT_TRUE(w->findChild<QAction *>("actServiceMode")->isChecked());
  EXPECT_TRUE(button("btnDFU")->isVisibleTo(w.get()));

  w->SetServiceMode(false);
  start();
  EXPECT_FALSE(w->serviceMode());
  EXPECT_FALSE(button("btnDFU")->isVisibleTo(w.get()));
}

TEST_F(ServiceMode, AChoiceThatCannotBeSavedIsSaidAndStillApplies) {
  start();
  // A folder where the file should be: it cannot be replaced.
  ASSERT_TRUE(QDir().mkpath(settingsPath()));
  w->SetServiceMode(true);
  EXPECT_TRUE(w->serviceMode());
  ASSERT_EQ(t->messages.shown.size(), 1);
  EXPECT_EQ(t->messages.shown[0].kind, ShownMessage::Error);
  EXPECT_TRUE(t->messages.shown[0].text.startsWith("Could not save the settings:\n")) << t->messages.texts()[0].toStdString();
}

TEST_F(ServiceMode, NoNewPrinterObjectAfterTheTestTextWindow) {
  start({"labeltool", "--service"});
  select(2);  // KV-M730, TSPL: the label window
  auto creates = [this] {
    int n = 0;
    for (const auto &e : t->devices.events) n += e.what == "create";
    return n;
  };
  const int before = creates();
  {
    ModalAnswer answer([](QDialog *) {});
    button("btnPrintText")->click();
    EXPECT_EQ(answer.opened(), QString("LabelTestTextWindow"));
  }
  EXPECT_EQ(creates(), before);

  w->SetServiceMode(false);
  {
    ModalAnswer answer([](QDialog *) {});
    button("btnPrintText")->click();
  }
  EXPECT_EQ(creates(), before + 1);  // the normal layout makes it again
}

TEST_F(ServiceMode, TemplateManagerButtonFollowsTheCommandSetFoundForThePrinter) {
  app.writeFile("files/PrinterList.txt", "KV-B200|USB|USB\r\nKV-M730|USB|USB\r\n");
  start({"labeltool", "--service", "-EN"});
  select(0);  // KV-B200 has two command sets; until it is asked it counts as TSPL
  ASSERT_TRUE(grid().contains("btnTemplateManager"));
  EXPECT_EQ(button("btnTemplateManager")->text(), QString("Template Manager"));

  // Asked, it answers ESC: the button goes, and the manager is refused for it.
  t->devices.reply(QByteArray(1, '\0'), 0);
  button("btnModelTest")->click();
  ASSERT_EQ(t->ctx->current.ProtocolKind, CommandSet::Esc);
  EXPECT_FALSE(grid().contains("btnTemplateManager"));

  // A TSPL printer gets the button, and it opens the manager.
  select(1);
  ASSERT_TRUE(grid().contains("btnTemplateManager"));
  ModalAnswer answer([](QDialog *d) { d->reject(); });
  button("btnTemplateManager")->click();
  EXPECT_EQ(answer.opened(), QString("TemplateManagerWindow"));
}

// The button shows while a two-command-set printer still counts as TSPL; asked at the click, it
// answers ESC: the manager is refused in words, its port is closed and the button goes.
TEST_F(ServiceMode, TemplateManagerRefusedWhenThePrinterAnswersAnotherCommandSet) {
  app.writeFile("files/PrinterList.txt", "KV-B200|USB|USB\r\n");
  start({"labeltool", "--service", "-EN"});
  select(0);
  ASSERT_TRUE(grid().contains("btnTemplateManager"));
  t->devices.reply(QByteArray(1, '\0'), 0);
  ModalAnswer answer([](QDialog *d) { d->reject(); });
  button("btnTemplateManager")->click();
  EXPECT_EQ(answer.opened(), QString());
  EXPECT_EQ(t->messages.texts().value(0), t->ctx->LangText("_Err_NotAvailable"));
  EXPECT_FALSE(t->devices.isOpen());
  EXPECT_EQ(t->ctx->current.ProtocolKind, CommandSet::Esc);
  EXPECT_FALSE(grid().contains("btnTemplateManager"));
}
