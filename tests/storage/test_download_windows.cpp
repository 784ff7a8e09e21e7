// The user-font and update-file windows over the fake device: what they send, the boxes they
// show and the states of their download button.
#include "windows/storage/update_file_window.h"
#include "windows/storage/user_font_window.h"

#include "download_fixture.h"

#include <algorithm>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

using namespace downloadtest;

namespace {
// Runs the real windows over the fake device. The tests call the click handlers directly and then
// compare the boxes shown, the recorded writes and the window's state.
struct DownloadWindows : DownloadFixture {
  QStringList boxes() const { return t->messages.texts(); }
  // Presses Close from the printer's worker while the download runs, and waits until the window
  // has handled it.
  static void pressCloseFrom(QDialog *w) {
    // The blocking connection holds the worker until the window's thread has run reject(), so the
    // download cannot go on before the close is handled. It must be called from another thread
    // than the window's, or it would wait for itself.
    QMetaObject::invokeMethod(w, [w] { w->reject(); }, Qt::BlockingQueuedConnection);
  }
  // Chooses `path` with "..." and waits for its sections to be listed.
  void choose(UpdateFileWindow &w, const QString &path) {
    // The answer has to be queued before the click that asks for a file.
    t->files.answers.push_back(path);
    w.Button2Click();
    // The sections are listed later, through the event loop; QTRY_VERIFY keeps processing events
    // until the button is enabled.
    QTRY_VERIFY(w.findChild<QPushButton *>("btnDownload")->isEnabled());
  }
};

// One string per row with the cells joined by '|'. Each cell needs an item, since item() returns
// null for a cell that was never set.
QStringList rowsOf(QTableWidget *table) {
  QStringList rows;
  for (int r = 0; r < table->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c) cells << table->item(r, c)->text();
    rows << cells.join('|');
  }
  return rows;
}
}  // namespace

// ---- user font ----

TEST_F(DownloadWindows, UserFontWindowSendsTheChosenSetAndCountsThePackets) {
  UserFontWindow w(*ctx);
  w.show();
  auto *charset = w.findChild<QComboBox *>("cmbFontID");
  EXPECT_EQ(charset->currentText(), QString("GBK"));
  EXPECT_EQ(charset->count(), 5);
  EXPECT_EQ(w.windowTitle(), QString("Download User Font"));
  EXPECT_EQ(w.findChild<QLabel *>("lblFontID")->text(), QString("Character set:"));
  auto *button = w.findChild<QPushButton *>("btnDownload");
  EXPECT_EQ(button->text(), QString("Download"));

  charset->setCurrentText("ASCII");
  // 1500 bytes need 1500 / 1024 + 1 = 2 packets. The label and the bar count packets, which is why
  // the label says 2 KB and not the file's own size.
  w.findChild<QLineEdit *>("txtFileName")->setText(file("font.bin", FileOf(1500)));
  w.btnDownloadClick();
  EXPECT_EQ(boxes(), QStringList{"Download finished."});
  // value(0) gives an empty array when nothing was written, so the check fails instead of reading
  // past the list.
  EXPECT_TRUE(t->devices.writes().value(0).contains("\"userfont_download\" \"ascii\""));
  // mid(1) skips the start line, whose length depends on the set's name.
  EXPECT_EQ(writeSizes().mid(1), (QList<int>{1036, 1036}));
  EXPECT_EQ(w.findChild<QLabel *>("lblProgressInfo")->text(), QString("Sent 2 KB of 2 KB"));
  EXPECT_EQ(w.findChild<QProgressBar *>("proDLFont")->value(), 2);
  EXPECT_EQ(w.state(), UserFontWindow::State::Idle);
  EXPECT_EQ(button->text(), QString("Download"));
  EXPECT_FALSE(t->devices.isOpen());
}

TEST_F(DownloadWindows, UserFontShortAcknowledgementStopsWithTheErrorAndTheNextPressCancels) {
  // The very first packet gets the short answer, so only one of the three packets for 3000 bytes
  // goes out.
  printer.shortAckAt = 0;
  UserFontWindow w(*ctx);
  w.show();
  w.findChild<QLineEdit *>("txtFileName")->setText(file("font.bin", FileOf(3000)));
  w.btnDownloadClick();
  ASSERT_EQ(boxes().size(), 1);
  EXPECT_TRUE(boxes()[0].startsWith("Font download failed: the printer did not answer as expected"))
      << boxes()[0].toStdString();
  EXPECT_EQ(writeSizes().mid(1), QList<int>{1036});
  // Stopped by the error: the port is open and the button cancels.
  EXPECT_EQ(w.state(), UserFontWindow::State::Stopped);
  auto *button = w.findChild<QPushButton *>("btnDownload");
  EXPECT_EQ(button->text(), QString("Cancel"));
  EXPECT_TRUE(t->devices.isOpen());

  // The same handler serves both meanings of the button: in the Stopped state it cancels instead
  // of starting a download.
  w.btnDownloadClick();
  // The port is closed on the worker, so its state is read only after the worker has finished.
  drainWorker();
  EXPECT_EQ(w.state(), UserFontWindow::State::Idle);
  EXPECT_EQ(button->text(), QString("Download"));
  EXPECT_FALSE(t->devices.isOpen());
  EXPECT_EQ(t->devices.writes().size(), 2);  // the cancel sent nothing
  EXPECT_EQ(boxes().size(), 1);
}

TEST_F(DownloadWindows, UserFontMissingFileAndNoStartReply) {
  UserFontWindow w(*ctx);
  w.show();
  // No separator is added because app.path() already ends with one.
  w.findChild<QLineEdit *>("txtFileName")->setText(app.path() + "missing.bin");
  w.btnDownloadClick();
  EXPECT_EQ(boxes(), QStringList{"The file does not exist\n" + app.path() + "missing.bin: " +
                                  QString::fromLocal8Bit(std::strerror(ENOENT))});
  // The file is read before the printer is touched, so a missing one leaves no device event at
  // all.
  EXPECT_TRUE(t->devices.events.empty());

  // No "OK": the error, and the button still offers the download.
  printer.answerOk = false;
  w.findChild<QLineEdit *>("txtFileName")->setText(file("font.bin", FileOf(10)));
  w.btnDownloadClick();
  EXPECT_EQ(boxes().value(1), QString("Font download failed: the printer did not answer as expected"));
  // Without a start reply nothing has to be cancelled in the window: it returns to Idle, whereas a
  // failure after a packet leaves it Stopped.
  EXPECT_EQ(w.state(), UserFontWindow::State::Idle);
  EXPECT_EQ(t->devices.writes().size(), 1);
}

TEST_F(DownloadWindows, UserFontCloseWhileSendingStopsBeforeTheNextPacketAndCloses) {
  UserFontWindow w(*ctx);
  w.show();
  w.findChild<QLineEdit *>("txtFileName")->setText(file("font.bin", FileOf(5000)));
  int packets = 0;
  // Replaces the printer's own handler, so it has to pass the write on or no reply would be
  // prepared. Testing the size first keeps the start line out of the count.
  t->devices.onWrite = [&](FakeDeviceFactory &f, const QByteArray &bytes) {
    printer.onWrite(f, bytes);
    if (bytes.size() == 1036 && ++packets == 2) pressCloseFrom(&w);
  };
  w.btnDownloadClick();
  drainWorker();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Rejected);
  // 5000 bytes would take five packets. The close arrives during the second write and takes effect
  // before the third.
  EXPECT_EQ(packets, 2);
  EXPECT_FALSE(t->devices.isOpen());
  // A close by the user is not an error and shows no box.
  EXPECT_EQ(boxes(), QStringList());
}

// ---- update file ----

TEST_F(DownloadWindows, UpdateWindowListsTheSectionsAsksForThePrinterAndFileThenSendsThem) {
  UpdateFileWindow w(*ctx);
  w.show();
  EXPECT_EQ(w.windowTitle(), QString("Firmware update"));
  const QString path = file("fw.bin", TwoSections());
  choose(w, path);
  auto *table = w.findChild<QTableWidget *>("lvDetails");
  // The listed sizes are those of the data, without the 76-byte headers.
  EXPECT_EQ(rowsOf(table), (QStringList{"boot.bin|100|1.0|1", "app.bin|3000|2.3.4|2"}));
  EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QString("File Size (Bytes)"));
  EXPECT_FALSE(w.findChild<QProgressBar *>("proDLFont")->isVisible());
  EXPECT_TRUE(boxes().isEmpty());
  EXPECT_TRUE(t->devices.events.empty());  // inspecting talks to no printer

  t->messages.confirmAnswers = {true};
  w.btnDownloadClick();
  // The confirmation and the closing message, in that order.
  ASSERT_EQ(t->messages.shown.size(), 2);
  const ShownMessage &ask = t->messages.shown[0];
  EXPECT_EQ(ask.kind, ShownMessage::Confirm);
  // The question has to name the file, the printer, its port and the number of sections, so the
  // user can notice a wrong choice before anything is sent.
  EXPECT_TRUE(ask.text.contains(path) && ask.text.contains("KV-U100") && ask.text.contains("NET,10.0.0.7") &&
              ask.text.contains("2 sections"))
      << ask.text.toStdString();
  EXPECT_EQ(boxes()[1], QString("Download finished."));
  EXPECT_EQ(writeSizes().mid(1), (QList<int>{76, 100, 76, 1024, 1024, 952}));
  EXPECT_EQ(w.findChild<QLabel *>("lblProgressInfo")->text(), QString("Sent 6 of 6 packets"));
  // 3252 = 76 + 100 + 76 + 3000: the byte count includes the headers, unlike the table.
  EXPECT_EQ(w.findChild<QLabel *>("lblSectionInfo")->text(), QString("Section 2 of 2: 3252 of 3252 bytes sent"));
  EXPECT_EQ(w.state(), UpdateFileWindow::State::Idle);
  EXPECT_FALSE(t->devices.isOpen());

  // A declined confirmation sends nothing.
  t->devices.events.clear();
  // The single prepared answer was used up by the first press, so this question is not confirmed.
  w.btnDownloadClick();
  EXPECT_TRUE(t->devices.events.empty());
}

TEST_F(DownloadWindows, UpdateWindowRefusesADamagedFileBeforeAnythingIsSent) {
  UpdateFileWindow w(*ctx);
  w.show();
  // A first file's rows do not stay when another is chosen.
  choose(w, file("fw.bin", TwoSections()));
  // The two whole sections are still listed although seven stray bytes follow them at 3252. Two
  // rows and not four show that the first file's rows were removed.
  choose(w, file("bad.bin", TwoSections() + "garbage"));
  EXPECT_EQ(rowsOf(w.findChild<QTableWidget *>("lvDetails")),
            (QStringList{"boot.bin|100|1.0|1", "app.bin|3000|2.3.4|2"}));
  EXPECT_EQ(boxes(), QStringList{"The update file is damaged at byte 3252; nothing was sent"});

  // The button stays usable for a damaged file, but pressing it repeats the error instead of
  // asking for confirmation.
  w.btnDownloadClick();
  EXPECT_EQ(boxes().size(), 2);
  EXPECT_EQ(boxes()[1], boxes()[0]);
  EXPECT_EQ(t->messages.shown[1].kind, ShownMessage::Error);  // no confirmation was asked
  EXPECT_TRUE(t->devices.events.empty());
}

TEST_F(DownloadWindows, UpdateHeaderStatus3ShowsItsTextAndTheNextPressCancels) {
  printer.headerStatus = 3;
  UpdateFileWindow w(*ctx);
  w.show();
  choose(w, file("fw.bin", TwoSections()));
  t->messages.confirmAnswers = {true};
  w.btnDownloadClick();
  // Box 0 is the confirmation, so the error is box 1.
  EXPECT_EQ(boxes().value(1), QString("The printer refused the update file: checksum error at section 1 of 2."));
  // The refusal of the first header stops the update before that section's data.
  EXPECT_EQ(writeSizes().mid(1), QList<int>{76});
  EXPECT_EQ(w.state(), UpdateFileWindow::State::Stopped);
  auto *button = w.findChild<QPushButton *>("btnDownload");
  EXPECT_EQ(button->text(), QString("Cancel"));
  EXPECT_TRUE(t->devices.isOpen());

  w.btnDownloadClick();
  drainWorker();
  EXPECT_EQ(button->text(), QString("Download"));
  EXPECT_FALSE(t->devices.isOpen());
  // Cancelling neither asks nor reports anything, so the count stays at the confirmation and the
  // error.
  EXPECT_EQ(boxes().size(), 2);
}

TEST_F(DownloadWindows, UpdateFinalStatusAtThe101stReadIsAReadError) {
  printer.finalEmptyReads = 100;
  UpdateFileWindow w(*ctx);
  w.show();
  choose(w, file("fw.bin", TwoSections()));
  t->messages.confirmAnswers = {true};
  w.btnDownloadClick();
  EXPECT_EQ(boxes().value(1), QString("Could not read from the printer"));
  // One read for each of the two headers, then 101 for the final status. An answer that comes only
  // with the last of them is still a read error.
  EXPECT_EQ(t->devices.count("read"), 2 + 101);
  // A pause between the reads is a second less the read's own (real) time.
  const QList<int> waits = t->clock.waits();
  // 101 reads have 100 pauses between them. The range allows for the real time each read takes and
  // leaves out the 100 ms waits for the headers.
  EXPECT_EQ(std::count_if(waits.begin(), waits.end(), [](int ms) { return ms > 900 && ms <= 1000; }), 100);
  EXPECT_EQ(w.state(), UpdateFileWindow::State::Stopped);
}

TEST_F(DownloadWindows, UpdateWindowAsksBeforeCloseStopsTheUpdate) {
  UpdateFileWindow w(*ctx);
  w.show();
  choose(w, file("fw.bin", TwoSections()));
  // The first Close is declined and the update goes on; the second is confirmed.
  printer.onPiece = [&](int piece) {
    // Both calls hold the worker until the question is answered, so the second Close cannot
    // overtake the first.
    if (piece == 1 || piece == 2) pressCloseFrom(&w);
  };
  // The answers are for the start, the first Close and the second Close.
  t->messages.confirmAnswers = {true, false, true};
  w.btnDownloadClick();
  drainWorker();
  QStringList asked;
  for (const ShownMessage &m : t->messages.shown) asked << (m.kind == ShownMessage::Confirm ? "confirm" : m.text);
  // Section 2 is the last one, so the writes look like those of a full update; the missing
  // "Download finished." shows that it was stopped.
  EXPECT_EQ(asked, (QStringList{"confirm", "confirm", "confirm"}));
  EXPECT_TRUE(t->messages.shown[1].text.startsWith("The update is still running."));
  EXPECT_TRUE(t->messages.shown[1].text.contains("after this section"));
  // Confirmed during section 2: the section is sent whole, nothing after it; the window and the
  // port are closed.
  EXPECT_EQ(writeSizes().mid(1), (QList<int>{76, 100, 76, 1024, 1024, 952}));
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(t->devices.isOpen());
}

TEST_F(DownloadWindows, UpdateProgressCountsDownTheFinalStatusWait) {
  // Each second's wait for the final status takes a moment here, so the window's ticks see it.
  struct SlowSecondClock : RecordingClock {
    // Records the wait like its base, then really sleeps 250 ms for a full second. Shorter waits
    // return at once, so the test stays quick.
    void sleep(int ms) override {
      RecordingClock::sleep(ms);
      if (ms == 1000) QThread::msleep(250);
    }
  };
  // Declared before the context that points to it, so it is destroyed after that context.
  SlowSecondClock clock;
  // A copy of the services in which only the clock differs; messages, files and devices are still
  // those of the fixture, so its checks keep working.
  Services s = ctx->services;
  s.clock = &clock;
  AppContext slow(app.path(), s);
  slow.Start({"prog", "-EN"}, 1033);
  slow.current = ctx->current;
  // The new context has only the printer's settings so far and needs a printer object of its own.
  ASSERT_EQ(MakePrinterObject(slow), 0);
  // Three empty reads give three pauses, about 750 ms of real time for the label to change in.
  printer.finalEmptyReads = 3;

  UpdateFileWindow w(slow);
  w.show();
  choose(w, file("fw.bin", TwoSections()));
  QStringList seen;
  auto *info = w.findChild<QLabel *>("lblSectionInfo");
  QTimer watch;
  // Runs while btnDownloadClick() is still processing events and keeps a text only when it differs
  // from the one before.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (seen.isEmpty() || seen.last() != info->text()) seen << info->text();
  });
  watch.start(20);
  t->messages.confirmAnswers = {true};
  w.btnDownloadClick();
  EXPECT_EQ(boxes().value(1), QString("Download finished."));
  const QRegularExpression countdown("^File sent; waiting for the printer to finish the update: up to (\\d+) s$");
  QList<int> left;
  for (const QString &text : seen)
    if (const auto m = countdown.match(text); m.hasMatch()) left << m.captured(1).toInt();
  // Without this an empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(left.isEmpty()) << seen.join('\n').toStdString();
  // Four of at most 101 reads are made, so no number below 101 - 4 = 97 can appear. Sampling may
  // miss a value, hence a range and no exact list.
  for (int n : left) EXPECT_TRUE(n >= 97 && n <= 101) << n;
}
