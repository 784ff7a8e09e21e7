#include "windows/common/widget_helpers.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

// A late size report of the window system (one from before the layout sized the window) does
// not leave the window smaller than its texts need: a window that runs an exchange while it is
// shown handles such reports during the exchange, and showed as an empty 100 x 30 box.
TEST(WindowLayout, AStaleSizeFromTheWindowSystemIsTakenBack) {
  QWidget window;
  auto *content = new QVBoxLayout;
  content->addWidget(new QLabel("Production date: 23 Dec 2019", &window));
  SetWindowLayout(&window, content, {274, 145});
  window.show();
  QApplication::processEvents();
  const QSize laidOut = window.size();
  ASSERT_GE(laidOut.width(), 274);
  window.windowHandle()->resize(100, 30);  // as the platform reports a size
  for (int round = 0; round < 3; ++round) QApplication::processEvents();
  EXPECT_EQ(window.size(), laidOut);
}

// A window that grows while it is shown (its texts arrive in the language of the run, a list
// fills from the printer) stays whole on its screen: one near the screen's corner moves back.
TEST(WindowLayout, AWindowThatGrowsPastTheScreensEdgeMovesBackInside) {
  QWidget window;
  auto *content = new QVBoxLayout;
  auto *label = new QLabel("Serial number:", &window);
  content->addWidget(label);
  SetWindowLayout(&window, content, {274, 145});
  window.show();
  QApplication::processEvents();
  const QRect area = window.screen()->availableGeometry();
  window.move(area.right() - 300, area.bottom() - 200);
  QApplication::processEvents();
  ASSERT_TRUE(area.contains(window.frameGeometry()));
  label->setText(QString(30, QLatin1Char('W')));  // wider than the 300 pixels left
  for (int round = 0; round < 5; ++round) QApplication::processEvents();
  ASSERT_GT(window.frameGeometry().width(), 300);  // it grew past the edge...
  EXPECT_TRUE(area.contains(window.frameGeometry()))  // ...and was moved back
      << window.frameGeometry().x() << "," << window.frameGeometry().y() << " " << window.width() << " x "
      << window.height() << " on " << area.width() << " x " << area.height();
}
