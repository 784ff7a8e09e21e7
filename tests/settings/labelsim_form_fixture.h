#pragma once
// Parameter forms against an in-process labelsim over real TCP: a context whose printer link is
// the real one (instant waits), and a look at what the printer stored.
#include "link/port_devices.h"
#include "support/fakes.h"
#include "support/live_printer.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

class LabelsimFormTestBase : public ::testing::Test {
 protected:
  void SetUp() override { devices.setReadTimeoutMs(200); }

  void startPrinter(const labelsim::Profile &profile, const QString &model, int kind, labelsim::Faults faults = {}) {
    sim = std::make_unique<LivePrinter>(profile, faults);
    ASSERT_TRUE(sim->start());
    Services s;
    s.messages = &messages;
    s.files = &files;
    s.clock = &clock;
    s.programs = &programs;
    s.ports = &ports;
    s.devices = &devices;
    ctx = std::make_unique<AppContext>(app.path(), s);
    ctx->Start({"prog", "-EN"}, 1033);
    ctx->current.PrinterName = model;
    ctx->current.PortString = sim->net();
    ctx->current.ProtocolKind = CommandSetFromNumber(kind);
    ctx->current.SdkModel = "NB10";
    ASSERT_EQ(MakePrinterObject(*ctx), 0);
  }
  // The printer stores a written block once its last byte has arrived.
  bool waitForStore(const QByteArray &before) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000) {
      if (sim->paramBlock() != before) return true;
      QThread::msleep(10);
    }
    return false;
  }

  TempAppFolder app;
  ScriptedMessages messages;
  ScriptedFiles files;
  RecordingClock clock;
  ScriptedPrograms programs;
  ScriptedPorts ports;
  PortDeviceFactory devices;
  std::unique_ptr<AppContext> ctx;
  std::unique_ptr<LivePrinter> sim;
};
