#pragma once
// A context over the fake device with the English texts loaded, and a session of its own on
// the test's thread with a printer object created: operations run here directly.
#include "link/printer_link.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.Start({"prog", "-EN"}, 1033);
    printer.PrinterName = "KV-B200";  // not a variable-protocol printer
    printer.SdkModel = "NB10";
    printer.PortString = "NET,10.0.0.7";
    session.PrinterCreate("NB10");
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

  // A link to the printer as it is now.
  PrinterLink link() { return PrinterLink(session, tc.clock, ctx.modelLists, printer); }

  TempAppFolder app;
  TestContext tc{app.path()};
  AppContext &ctx = *tc.ctx;
  Session session{tc.devices, tc.clock};
  CurrentPrinter printer;
};
