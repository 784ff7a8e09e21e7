#include "support/fakes.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Clicks the parameter button and returns the class of the modal form it opened ("" for none).
QString openedForm(T_frmMain_Label &w) {
  QString opened;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (auto *m = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
      opened = QString::fromLatin1(m->metaObject()->className());
      m->reject();
    }
  });
  probe.start(20);
  QTimer::singleShot(5000, [] {  // watchdog
    if (auto *m = qobject_cast<QDialog *>(QApplication::activeModalWidget())) m->reject();
  });
  w.findChild<QPushButton *>("btnParameterSetting")->click();
  return opened;
}
}  // namespace

TEST(ParameterButton, OpensTheModelsFormAndLeavesThePortOpen) {
  TempAppFolder app;
  app.writeFile("files/PrinterList.txt", "KV-M730|USB|USB\r\nKV-U410|USB|USB\r\n");
  TestContext t(app.path());
  T_frmMain_Label w(*t.ctx, {"labeltool"}, 1033);
  w.show();
  t.devices.events.clear();
  EXPECT_EQ(openedForm(w), QString("T_frmParaSet_M73"));
  // The button's open is a connection check that it does not close; the form then reads.
  EXPECT_TRUE(t.devices.trace().startsWith("open,open,write")) << t.devices.trace().toStdString();
  EXPECT_EQ(t.ctx->current.ProtocolKind, 1);  // no detection here

  t.devices.openResults = {-2};
  EXPECT_EQ(openedForm(w), QString());
  EXPECT_EQ(t.messages.texts().last(), QString("Could not open the port:-2"));
}
