#include "windows/common/widget_helpers.h"

#include <QApplication>
#include <QLabel>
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
