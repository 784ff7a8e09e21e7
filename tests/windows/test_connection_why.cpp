// The connection test's failure box offers "Why?" and shows the connection doctor's findings.
#include "support/fakes.h"
#include "support/live_printer.h"
#include "windows/main/main_window.h"

#include <QPushButton>
#include <gtest/gtest.h>

// The failure code comes from the fake devices, while the port string names a real loopback port
// taken from ClosedLoopbackPort, which the findings must name.
TEST(ConnectionTestWhy, AFailureOffersWhyAndShowsTheDoctorsFindings) {
  TempAppFolder app;
  const QString port = LoopbackNet(ClosedLoopbackPort());
  app.writeFile("files/PrinterList.txt", ("KV-M730|NET|" + port + "\r\n").toLatin1());
  TestContext t(app.path());
  MainWindow w(*t.ctx, {"labeltool"}, 1033);
  w.show();
  auto *test = w.findChild<QPushButton *>("btnConnectTest");

  t.devices.openResults = {-4};
  // One yes is queued. The second click below finds none left, so it adds an error box (3 shown in
  // all) and a second offer, but no findings.
  t.messages.offerAnswers = {true};
  test->click();
  ASSERT_EQ(t.messages.shown.size(), 2);
  EXPECT_EQ(t.messages.shown[0].kind, ShownMessage::Error);
  EXPECT_EQ(t.messages.shown[0].text, QString("Could not open the port:-4"));
  EXPECT_EQ(t.messages.offers, QStringList{"Why?"});
  EXPECT_EQ(t.messages.shown[1].kind, ShownMessage::Information);
  const QString findings = t.messages.shown[1].text;
  EXPECT_TRUE(findings.startsWith("Why KV-M730 (" + port + ") cannot be reached:\n\n")) << findings.toStdString();
  EXPECT_TRUE(findings.contains(QString::fromUtf8("\u2717 Nothing answers on port %1 at 127.0.0.1")
                                    .arg(port.section(':', 1)))) << findings.toStdString();

  // Not asked: no findings.
  t.devices.openResults = {-4};
  test->click();
  EXPECT_EQ(t.messages.shown.size(), 3);
  EXPECT_EQ(t.messages.offers.size(), 2);
}
