#include "support/fakes.h"
#include "support/modal.h"
#include "windows/main/main_window.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {
// Clicks the parameter button and returns the class of the modal form it opened ("" for none).
QString openedForm(MainWindow &w) {
  ModalAnswer answer(nullptr);
  w.findChild<QPushButton *>("btnParameterSetting")->click();
  return answer.openedName();
}
}  // namespace

TEST(ParameterButton, OpensTheModelsFormAndLeavesThePortOpen) {
  TempAppFolder app;
  app.writeFile("files/PrinterList.txt", "KV-M730|USB|USB\r\nKV-U410|USB|USB\r\n");
  TestContext t(app.path());
  MainWindow w(*t.ctx, {"labeltool"}, 1033);
  w.show();
  t.devices.events.clear();
  EXPECT_EQ(openedForm(w), QString("T_frmParaSet_M73"));
  // The button's open is a connection check that it does not close; the form then reads.
  EXPECT_TRUE(t.devices.trace().startsWith("open,open,write")) << t.devices.trace().toStdString();
  EXPECT_EQ(t.ctx->current.ProtocolKind, CommandSet::Tspl);  // no detection here

  t.devices.openResults = {-2};
  EXPECT_EQ(openedForm(w), QString());
  EXPECT_EQ(t.messages.texts().last(), QString("Could not open the port:-2"));
}

// Every model of the shipped data files opens the form its lists choose.
TEST(ParameterButton, EveryShippedModelOpensItsForm) {
  TempAppFolder app;
  struct Case { const char *model; const char *form; };
  const Case cases[] = {{"KV-M730", "M73"},         {"KV-M735", "M73"},   {"KV-B200", "BVM"},  {"KV-E58", "BVM"},
                        {"KV-L300", "BVMLum"},      {"KV-O100", "BVM"},   {"KV-R400", "Kesh_Vuvedaz"},
                        {"KV-T200", "Kesh_Tavo"},   {"KV-J580", "J58_Vuvedaz"}, {"KV-Z900", "TZR9_Vuvedaz"},
                        {"OV-515C", "TZR9_Vuvedaz"}, {"KV-MQA-940", "K57M"}, {"KV-C760", "C76"}, {"KV-Q300", "Qado"},
                        {"KV-F670", "F67"},         {"KV-U500", "U5K"},   {"KV-A410", "ZQA"},  {"KV-U410", "ZQU"},
                        {"KV-U420", "ZQU"}};
  QByteArray list;
  for (const Case &c : cases) list += QByteArray(c.model) + "|USB|USB\r\n";
  app.writeFile("files/PrinterList.txt", list);
  TestContext t(app.path());
  MainWindow w(*t.ctx, {"labeltool"}, 1033);
  w.show();
  auto *view = w.findChild<QTreeWidget *>("lvPrinterList");
  for (int i = 0; i < int(std::size(cases)); ++i) {
    view->scrollToItem(view->topLevelItem(i));  // as the user scrolls to a row before clicking it
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->topLevelItem(i)).center());
    ASSERT_EQ(t.ctx->current.PrinterName, QString(cases[i].model));
    // The printer answers no version query: the customer-edition forms where firmware decides.
    EXPECT_EQ(openedForm(w), "T_frmParaSet_" + QString(cases[i].form)) << cases[i].model;
  }
}
