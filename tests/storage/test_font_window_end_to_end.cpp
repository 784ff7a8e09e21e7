// The font window against the virtual printer's memory over real TCP: the list, a download that
// arrives byte for byte, the test label, deleting, every transfer fault and a cancel.
#include "windows/storage/font_download_window.h"

#include "link/port_devices.h"
#include "storage/storage_figures.h"
#include "storage_commands.h"
#include "support/fakes.h"
#include "support/live_printer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct FontWindowLive : ::testing::Test {
  TempAppFolder app;
  ScriptedMessages messages;
  ScriptedFiles files;
  SleepingClock clock;
  ScriptedPrograms programs;
  ScriptedPorts ports;
  PortDeviceFactory devices;
  std::unique_ptr<LivePrinter> sim;
  std::unique_ptr<AppContext> ctx;
  QTemporaryDir dir;

  void SetUp() override { devices.setReadTimeoutMs(300); }

  void start(const std::function<void(labelsim::Profile &)> &change = {}) {
    labelsim::Profile profile = LivePrinter::ProfileOf("memory");
    if (change) change(profile);
    sim = std::make_unique<LivePrinter>(profile);
    sim->serveEventsWhileWaiting();
    ASSERT_TRUE(sim->start());
    Services s{&messages, &files, &clock, &programs, &ports, &devices};
    ctx = std::make_unique<AppContext>(app.path(), s);
    ctx->Start({"prog", "-EN"}, 1033);
    ctx->current = {"KV-A410", "NB10", sim->net(), CommandSet::Zpl};
    ASSERT_EQ(MakePrinterObject(*ctx), 0);
  }

  int packetsReceived() const {
    int n = 0;
    for (const QString &l : sim->log()) n += l.startsWith("packet ");
    return n;
  }

  QByteArray fontFile(int size) const {
    QByteArray f(size, '\0');
    for (int i = 0; i < size; ++i) f[i] = static_cast<char>((i * 13 + i / 256) & 0xFF);
    return f;
  }
  // Chooses a file of these bytes under the number.
  void choose(FontDownloadWindow &w, const QString &number, const QByteArray &bytes, const QString &name = "simhei.ttf") {
    const QString path = dir.filePath(name);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    w.findChild<QComboBox *>("cmbFontID")->setCurrentText(number);
    files.answers = {path};
    w.Button2Click();
  }
  static QPushButton *button(FontDownloadWindow &w, const char *name) { return w.findChild<QPushButton *>(name); }
  static QStringList rows(FontDownloadWindow &w) {
    auto *list = w.findChild<QTableWidget *>("lvFonts");
    QStringList r;
    for (int i = 0; i < list->rowCount(); ++i) r << list->item(i, 0)->text() + "|" + list->item(i, 1)->text();
    return r;
  }
  QString storageLine(qint64 free, qint64 used) const {
    return storage::StorageLine(ctx->LangText("FormDLF_SpaceInfo"), QString::number(free), QString::number(used));
  }
};

constexpr qint64 kMemory = 4 * 1024 * 1024;
// What the "memory" profile holds: a font of 3000 bytes, a picture, two templates.
qint64 profileUsed() {
  labelsim::Profile p;
  labelsim::storageProfile("memory", &p);
  return p.storage.used();
}

}  // namespace

TEST_F(FontWindowLive, ListsDownloadsByteForByteAndRefreshes) {
  start();
  FontDownloadWindow w(*ctx);
  w.show();
  EXPECT_EQ(rows(w), QStringList({"V01|arial.ttf"}));
  EXPECT_EQ(w.findChild<QLabel *>("lblSpace_Font")->text(), storageLine(kMemory - profileUsed(), profileUsed()));
  w.findChild<QTableWidget *>("lvFonts")->selectRow(0);

  const QByteArray font = fontFile(5000);
  choose(w, "V07", font);
  button(w, "btnDLFont")->click();

  EXPECT_EQ(messages.texts(), QStringList({ctx->LangText("_DownloadSuccess")}));
  EXPECT_EQ(messages.shown[0].kind, ShownMessage::Information);
  EXPECT_EQ(sim->stored("fonts", "V07simhei.ttf"), font);
  EXPECT_EQ(rows(w), QStringList({"V01|arial.ttf", "V07|simhei.ttf"}));
  EXPECT_EQ(w.findChild<QLabel *>("lblSpace_Font")->text(),
            storageLine(kMemory - profileUsed() - 5000, profileUsed() + 5000));
  EXPECT_EQ(button(w, "btnDLFont")->text(), "Download");
  EXPECT_FALSE(button(w, "btnTestFont")->isEnabled());  // the refilled list has no row selected
  // The progress display: 5 packets of 1 KB.
  EXPECT_TRUE(w.findChild<QProgressBar *>("proDLFont")->isVisible());
  EXPECT_EQ(w.findChild<QProgressBar *>("proDLFont")->value(), 5);
  EXPECT_EQ(w.findChild<QLabel *>("Label1")->text(), "5");
  EXPECT_EQ(w.findChild<QLabel *>("Label2")->text(), "KB / 5 KB");
}

TEST_F(FontWindowLive, TestLabelAndDeletes) {
  start([](labelsim::Profile &p) {
    p.storage.items["fonts"] << labelsim::StoredItem{"V07simhei.ttf", QByteArray(100, 'f')}
                             << labelsim::StoredItem{"V08kai.ttf", QByteArray(100, 'k')};
  });
  FontDownloadWindow w(*ctx);
  w.show();
  ASSERT_EQ(rows(w), QStringList({"V01|arial.ttf", "V07|simhei.ttf", "V08|kai.ttf"}));

  w.findChild<QTableWidget *>("lvFonts")->selectRow(1);
  w.findChild<QPlainTextEdit *>("rtTestText")->setPlainText("Hello\nworld");
  button(w, "btnTestFont")->click();
  EXPECT_TRUE(sim->loggedStartingWith("ZPL label, text: Hello\r\nworld")) << sim->log().join('\n').toStdString();

  messages.confirmAnswers = {true};
  button(w, "btnDeleteCurFont")->click();
  EXPECT_EQ(sim->storedNames("fonts"), QStringList({"V01arial.ttf", "V08kai.ttf"}));
  EXPECT_EQ(rows(w), QStringList({"V01|arial.ttf", "V08|kai.ttf"}));
  EXPECT_EQ(w.findChild<QLabel *>("lblSpace_Font")->text(), storageLine(kMemory - profileUsed() - 100, profileUsed() + 100));

  messages.confirmAnswers = {true};
  button(w, "btnDeleteAllFont")->click();
  EXPECT_EQ(sim->storedNames("fonts"), QStringList());
  EXPECT_EQ(rows(w), QStringList());
  EXPECT_EQ(w.findChild<QLabel *>("lblSpace_Font")->text(), storageLine(kMemory - profileUsed() + 3000, profileUsed() - 3000));
  EXPECT_EQ(messages.texts(), QStringList({"Delete V07simhei.ttf from the printer?", "Delete all 2 stored files?"}));
}

TEST_F(FontWindowLive, EveryTransferFaultGivesItsMessage) {
  struct Case {
    const char *name;
    std::function<void(labelsim::Storage &)> fault;
    const char *key;  // nothing: refused before the start, with the text below
    QString detail;   // or the whole text of a refusal
    const char *title;
  };
  const Case cases[] = {
      {"no OK", [](labelsim::Storage &s) { s.packetFaults.noOk = true; }, "FormGDL_ErrIO", "no reply to the start", "Error"},
      {"wrong index", [](labelsim::Storage &s) { s.packetFaults.wrongIndexAt = 1; }, "FormGDL_ErrIO", "packet 1", "Error"},
      {"wrong checksum", [](labelsim::Storage &s) { s.packetFaults.badSumAt = 2; }, "_Err_CheckSum", "packet 2", "Error"},
      {"status", [](labelsim::Storage &s) { s.packetFaults.statusAt = 0; }, "FormGDL_ErrIO", "packet 0", "Error"},
      {"silent after packet 1", [](labelsim::Storage &s) { s.packetFaults.silentAfter = 1; }, "FormGDL_ErrIO",
       "packet 2", "Error"},
      // The printer reports more room than it has: it refuses the packet that does not fit.
      {"capacity reported wrong", [](labelsim::Storage &s) {
         s.capacity = s.used() + 2000;
         s.reportedRemain = 100000;
       }, "FormGDL_ErrIO", "packet 1", "Error"},
      // The printer reports too little room: the start is never sent.
      {"capacity too small", [](labelsim::Storage &s) { s.capacity = s.used() + 2999; }, nullptr,
       "The file needs 3 KB; the printer has 2 KB free. Delete stored fonts or pictures first.", "Warning"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    messages.shown.clear();
    start([&](labelsim::Profile &p) { c.fault(p.storage); });
    FontDownloadWindow w(*ctx);
    w.show();
    choose(w, "V07", fontFile(3000));
    button(w, "btnDLFont")->click();
    ASSERT_EQ(messages.shown.size(), 1);
    const QString text = !c.key ? c.detail : ctx->LangText(c.key) + (c.detail.isEmpty() ? QString() : "\n" + c.detail);
    EXPECT_EQ(messages.shown[0].text, text);
    EXPECT_EQ(messages.shown[0].kind, ShownMessage::Error);
    EXPECT_EQ(messages.shown[0].title, c.title);
    EXPECT_EQ(sim->stored("fonts", "V07simhei.ttf"), std::nullopt);
    if (!c.key) {  // refused: the window is ready for the next download
      EXPECT_EQ(button(w, "btnDLFont")->text(), "Download");
      continue;
    }
    // The failed state: the next press ends the session and the button is ready again.
    EXPECT_EQ(button(w, "btnDLFont")->text(), "Cancel");
    button(w, "btnDLFont")->click();
    EXPECT_EQ(button(w, "btnDLFont")->text(), "Download");
    EXPECT_EQ(messages.shown.size(), 1);
  }
}

TEST_F(FontWindowLive, CancelEndsTheFileDeletesItAndLeavesThePrinterReady) {
  start();
  FontDownloadWindow w(*ctx);
  w.show();
  choose(w, "V07", fontFile(40 * 1024));
  QPushButton *download = button(w, "btnDLFont");
  auto *progress = w.findChild<QProgressBar *>("proDLFont");
  // Pressed again once three packets are out.
  QTimer press;
  bool pressed = false;
  QObject::connect(&press, &QTimer::timeout, [&] {
    if (pressed || progress->value() < 3) return;
    pressed = true;
    EXPECT_TRUE(download->isEnabled());
    EXPECT_FALSE(button(w, "btnDeleteAllFont")->isEnabled());  // no other exchange while it runs
    download->click();
    EXPECT_FALSE(download->isEnabled()) << "nothing more to press while the printer is cleaned up";
  });
  press.start(1);
  download->click();
  press.stop();

  ASSERT_TRUE(pressed);
  EXPECT_EQ(messages.texts(), QStringList({"Cancelled — nothing was stored"}));
  EXPECT_EQ(messages.shown[0].kind, ShownMessage::Information);
  EXPECT_EQ(download->text(), "Download");
  EXPECT_TRUE(download->isEnabled());
  const int sent = w.findChild<QLabel *>("Label1")->text().toInt();
  EXPECT_LT(sent, 41);
  // The file was ended by a packet of 0 bytes right after the last one sent, then deleted.
  EXPECT_TRUE(sim->loggedStartingWith(QString("packet %1: 0 bytes, accepted").arg(sent)));
  EXPECT_TRUE(sim->loggedStartingWith(QString("fonts \"V07simhei.ttf\" stored: %1 bytes").arg(sent * 1024)));
  EXPECT_TRUE(sim->loggedStartingWith("do \"delete\" \"fonts\" \"V07simhei.ttf\": deleted"));
  EXPECT_EQ(sim->storedNames("fonts"), QStringList({"V01arial.ttf"}));
  EXPECT_EQ(rows(w), QStringList({"V01|arial.ttf"}));
  bool receiving = true;
  sim->withPrinter([&](labelsim::Printer &p) { receiving = p.receiving(); });
  EXPECT_FALSE(receiving);

  // The printer takes the next command at once: a test label, then another download.
  w.findChild<QTableWidget *>("lvFonts")->selectRow(0);
  w.findChild<QPlainTextEdit *>("rtTestText")->setPlainText("after");
  button(w, "btnTestFont")->click();
  EXPECT_TRUE(sim->loggedStartingWith("ZPL label, text: after")) << sim->log().join('\n').toStdString();
  choose(w, "V09", fontFile(1024), "kai.ttf");
  download->click();
  EXPECT_EQ(sim->stored("fonts", "V09kai.ttf"), fontFile(1024));
}

// Ack pacing, chosen in the window and remembered: byte for byte what the fixed waits send, and a
// printer that acknowledges one packet late gets the rest on the fixed schedule, which is said.
TEST_F(FontWindowLive, AckPacingIsRememberedStoresByteForByteAndSaysWhenItFellBack) {
  start([](labelsim::Profile &p) {
    p.storage.ackDelayMs = 2;
    p.storage.packetFaults.lateAckAt = 3;
    p.storage.packetFaults.lateAckMs = 700;  // past the first read of its answer (300 ms here)
  });
  QString error;
  ASSERT_TRUE(ctx->settings().setServiceMode(true, &error)) << error.toStdString();
  {
    FontDownloadWindow first(*ctx);
    first.show();
    auto *choice = first.findChild<QCheckBox *>("chkAckPacing");
    ASSERT_TRUE(choice);
    EXPECT_FALSE(choice->isChecked());  // the fixed waits unless chosen
    EXPECT_EQ(choice->text(), ctx->LangText("_AckPacing"));
    choice->click();
  }
  EXPECT_TRUE(ctx->settings().ackPacing());
  EXPECT_TRUE(ctx->settings().serviceMode()) << "the other setting is kept";
  FontDownloadWindow w(*ctx);
  w.show();
  EXPECT_TRUE(w.findChild<QCheckBox *>("chkAckPacing")->isChecked());

  const QByteArray font = fontFile(6 * 1024 + 100);
  choose(w, "V07", font);
  const int waitsBefore = clock.waits().size();
  button(w, "btnDLFont")->click();
  EXPECT_EQ(sim->stored("fonts", "V07simhei.ttf"), font);
  const QString note = "The printer confirmed packet 3 late; the rest of the file was sent with the fixed pauses.";
  EXPECT_EQ(messages.texts(), QStringList({ctx->LangText("_DownloadSuccess") + "\n" + note}));
  // The start's 100 ms, none after packets 0 to 3, 20 ms after each of the three after them, the final second.
  QList<int> waits = clock.waits().mid(waitsBefore);
  waits.removeAll(150);  // the pause after packet 3's first read
  EXPECT_EQ(waits.mid(0, 5), (QList<int>{100, 20, 20, 20, 1000}));
}
