// A window that runs a printer exchange stays live: it repaints, its exchange controls are
// disabled, Escape or its Cancel offer stops the exchange, and nothing more is written after.
#include "link/port_devices.h"
#include "printer/param_block.h"
#include "support/fakes.h"
#include "support/live_printer.h"
#include "windows/common/exchange_runner.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
struct ExchangeRunnerTest : ::testing::Test {
  TempAppFolder app;
  TestContext t{app.path(), true};  // real waits
  QDialog window;
  QPushButton *button = new QPushButton("Set", &window);
  QLineEdit *box = new QLineEdit(&window);

  ExchangeRunnerTest() {
    t.ctx->Start({"labeltool", "-EN"}, 1033);
    button->setObjectName("btnSet");
    window.show();
  }

  // An exchange that waits `ms` in 10 ms steps, as the fixed waits do, and stops when cancelled.
  static Status Waiting(PrinterLink &link, int ms) {
    for (int waited = 0; waited < ms && !link.cancelled(); waited += 10) link.wait(10);
    return link.cancelled() ? Status(CancelledFailure()) : Status(Done{});
  }
};
}  // namespace

TEST_F(ExchangeRunnerTest, TheWindowKeepsRunningItsEventsAndItsControlsAreDisabled) {
  int ticks = 0;
  bool buttonEnabledDuring = true, boxEnabledDuring = false;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    ++ticks;
    buttonEnabledDuring = buttonEnabledDuring && button->isEnabled();
    boxEnabledDuring = box->isEnabled();
  });
  tick.start(10);
  QElapsedTimer clock;
  clock.start();
  const Status r = RunExchange<Status>(&window, *t.ctx, [](PrinterLink &l) { return Waiting(l, 400); });
  EXPECT_TRUE(r.ok());
  EXPECT_GE(clock.elapsed(), 390);
  EXPECT_GE(ticks, 15);  // the UI thread went on while the exchange ran
  EXPECT_FALSE(buttonEnabledDuring);
  EXPECT_TRUE(boxEnabledDuring);  // inputs stay unless the exchange fills them
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(ExchangeRunning());
}

TEST_F(ExchangeRunnerTest, EscapeAndClosingStopTheExchange) {
  QTimer::singleShot(100, [&] {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(box, &escape);
  });
  QElapsedTimer clock;
  clock.start();
  Status r = RunExchange<Status>(&window, *t.ctx, [](PrinterLink &l) { return Waiting(l, 3000); });
  EXPECT_TRUE(r.cancelled());
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_TRUE(window.isVisible());  // Escape did not close the dialog behind the exchange

  // Closing the window while it waits stops the exchange and keeps the window.
  QTimer::singleShot(100, [&] { window.close(); });
  r = RunExchange<Status>(&window, *t.ctx, [](PrinterLink &l) { return Waiting(l, 3000); });
  EXPECT_TRUE(r.cancelled());
  EXPECT_TRUE(window.isVisible());
}

TEST_F(ExchangeRunnerTest, ALongExchangeOffersCancelAfterASecond) {
  bool offered = false;
  QTimer::singleShot(1300, [&] {
    auto *offer = window.findChild<QProgressDialog *>("ExchangeProgress");
    offered = offer && offer->isVisible();
    if (offer && offer->findChild<QPushButton *>()) offer->findChild<QPushButton *>()->click();
  });
  const Status r = RunExchange<Status>(&window, *t.ctx, [](PrinterLink &l) { return Waiting(l, 5000); });
  EXPECT_TRUE(offered);
  EXPECT_TRUE(r.cancelled());
  QApplication::processEvents();
  auto *offer = window.findChild<QProgressDialog *>("ExchangeProgress");
  EXPECT_TRUE(!offer || !offer->isVisible());

  // A short one never shows it.
  EXPECT_TRUE(RunExchange<Status>(&window, *t.ctx, [](PrinterLink &l) { return Waiting(l, 50); }).ok());
  offer = window.findChild<QProgressDialog *>("ExchangeProgress");
  EXPECT_TRUE(!offer || !offer->isVisible());
}

// Against a printer that never answers: Cancel during the read ends the exchange, and nothing
// more goes to the printer (neither the completion read's nor any later request).
TEST_F(ExchangeRunnerTest, CancelDuringASilentReadWritesNothingMore) {
  labelsim::Faults silent;
  silent.noReply = true;
  LivePrinter sim(labelsim::Profile{}, silent);
  ASSERT_TRUE(sim.start());
  t.ctx->current = {"KV-M730", "NB10", sim.net(), CommandSet::Tspl};
  ASSERT_EQ(MakePrinterObject(*t.ctx), 0);

  CancelToken cancel;
  ExchangeOptions options;
  options.cancel = cancel;
  QTimer::singleShot(300, [cancel] { cancel.cancel(); });  // inside the first read
  QElapsedTimer clock;
  clock.start();
  const Result<ParamBlock> r = RunExchange<Result<ParamBlock>>(&window, *t.ctx, ReadParamBlock, options);
  EXPECT_TRUE(r.cancelled());
  EXPECT_LT(clock.elapsed(), 1500);  // a full silent read with its retries takes longer
  QTest::qWait(100);
  EXPECT_EQ(sim.log().filter("ZZZCR").size(), 1) << sim.log().join('\n').toStdString();
}
