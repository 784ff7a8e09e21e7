// The demo's virtual printers report serial numbers that decode to real production dates.
#include "diag/printer_info.h"
#include "support/source_tree.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(DemoSerials, EveryVirtualPrinterOfTheDemoHasAPastProductionDate) {
  QFile script(testsupport::SourceTree() + "/scripts/demo.sh");
  ASSERT_TRUE(script.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(script.readAll());
  // The entries "name|profile|serial" of the printers list.
  static const QRegularExpression entry(QStringLiteral("\"(KV-[A-Z0-9]+)\\|[a-z0-9-]+\\|([A-Za-z0-9]+)\""));
  // Counted because a pattern that matches nothing would skip the loop and let the test pass
  // without checking a serial. A printer added to the script's list needs the expected 5 changed
  // too.
  int count = 0;
  // Read once, so that decoding and both range checks use the same day even if the run crosses
  // midnight.
  const QDate today = QDate::currentDate();
  for (auto it = entry.globalMatch(text); it.hasNext(); ++count) {
    const auto m = it.next();
    const diag::ProduceDate date = diag::GetProduceDate(m.captured(2), diag::SerialLayout::LastSeven, today);
    ASSERT_TRUE(date.ok()) << m.captured(1).toStdString() << ": " << date.problem.toStdString();
    EXPECT_LE(date.date, today) << m.captured(1).toStdString();
    EXPECT_GE(date.date, today.addYears(-9)) << m.captured(1).toStdString();
  }
  EXPECT_EQ(count, 5);
}
