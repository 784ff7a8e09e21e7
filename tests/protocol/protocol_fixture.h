#pragma once
// A context over the fake device with the English texts loaded and a printer object created.
#include "support/fakes.h"

#include <gtest/gtest.h>

class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.Start({"prog", "-EN"}, 1033);
    ctx.current.PrinterName = "KV-B200";  // not a variable-protocol printer
    ctx.current.PortString = "NET,10.0.0.7";
    ctx.session.PrinterCreate("NB10");
    tc.devices.events.clear();
    ASSERT_FALSE(ctx.LangText("_Err_OpenPort").isEmpty());
  }

  QStringList waits() const {
    QStringList w;
    for (int ms : tc.clock.waits) w << QString::number(ms);
    return w;
  }
  // Capacities asked by the reads of the TSPL object, in order.
  QStringList readSizes(const QString &what = "read") const {
    QStringList sizes;
    for (const auto &e : tc.devices.events)
      if (e.kind == SdkKind::Tspl && e.what == what) sizes << e.arg;
    return sizes;
  }

  TempAppFolder app;
  TestContext tc{app.path()};
  AppContext &ctx = *tc.ctx;
};
