#pragma once
// A context over the fake device with a small printer behind it that answers the user-font and
// update-file downloads, and builders for user fonts and update files.
#include "storage/fake_packet_link.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace downloadtest {

using storagetest::AckFor;
using storagetest::FileOf;

// One section of an update file: the 76-byte header (data size at 4, type at 8, name at 12,
// version at 44, the text fields padded with blanks) and its data.
inline QByteArray Section(const QByteArray &name, const QByteArray &version, int type, const QByteArray &data) {
  QByteArray h(76, ' ');
  h.replace(0, 4, QByteArray("\x01\x02\x03\x04", 4));
  const quint32 d = static_cast<quint32>(data.size());
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>((d >> (8 * i)) & 0xFF);
  h[8] = static_cast<char>(type);
  h.replace(12, name.size(), name);
  h.replace(44, version.size(), version);
  return h + data;
}
// Sections of 100 and 3000 bytes: 1 + 1 + 1 + 3 = 6 packets, 3252 bytes.
inline QByteArray TwoSections() {
  return Section("boot.bin", "1.0", 1, FileOf(100)) + Section("app.bin", "2.3.4", 2, FileOf(3000));
}

// The printer on the fake device. User font: "OK" to the start line, an acknowledgement of each
// packet. Update: after "dfu", a status byte for each header, the data counted, and once the last
// section is complete `finalEmptyReads` reads that bring nothing before the final status.
struct FakeDownloadPrinter {
  bool answerOk = true;
  int shortAckAt = -1;       // this packet's acknowledgement is cut to 6 bytes
  int headerStatus = 0;      // answer to the header of section `statusAt`
  int statusAt = 0;
  int sections = 2;          // sections of the file the test sends
  int finalEmptyReads = 0;
  QByteArray finalStatus = QByteArray(1, '\0');
  // Called on the printer's worker with each data piece's number (from 1), e.g. to press Close.
  std::function<void(int piece)> onPiece;

  bool updating = false;
  qint64 remaining = 0;
  int headers = 0;
  int pieces = 0;

  void attach(FakeDeviceFactory &devices) {
    devices.onWrite = [this](FakeDeviceFactory &f, const QByteArray &w) { onWrite(f, w); };
  }

  void onWrite(FakeDeviceFactory &f, const QByteArray &w) {
    if (w.contains("\"userfont_download\"")) {
      if (answerOk) f.reply("OK");
    } else if (w.contains("\"dfu\"")) {
      updating = true;
    } else if (w.size() == 1036 && w.startsWith("\xDD\xCC\xBB\xAA")) {
      const int index = static_cast<uchar>(w[4]) | static_cast<uchar>(w[5]) << 8;
      f.reply(index == shortAckAt ? AckFor(w).left(6) : AckFor(w));
    } else if (updating && remaining == 0) {
      remaining = static_cast<uchar>(w[4]) | static_cast<uchar>(w[5]) << 8 | static_cast<uchar>(w[6]) << 16;
      f.reply(QByteArray(1, static_cast<char>(headers == statusAt ? headerStatus : 0)));
      ++headers;
      finishSection(f);
    } else if (updating) {
      remaining -= w.size();
      ++pieces;
      if (onPiece) onPiece(pieces);
      finishSection(f);
    }
  }
  void finishSection(FakeDeviceFactory &f) {
    if (remaining != 0 || headers != sections) return;
    for (int i = 0; i < finalEmptyReads; ++i) f.reply({}, -5);
    f.reply(finalStatus);
  }
};

struct DownloadFixture : ::testing::Test {
  TempAppFolder app;
  std::unique_ptr<TestContext> t;
  AppContext *ctx = nullptr;
  FakeDownloadPrinter printer;

  void SetUp() override {
    t = std::make_unique<TestContext>(app.path());
    ctx = t->ctx.get();
    ctx->Start({"prog", "-EN"}, 1033);
    ctx->current = {"KV-U100", "NB10", "NET,10.0.0.7", CommandSet::Zpl};
    ASSERT_EQ(MakePrinterObject(*ctx), 0);
    t->devices.events.clear();
    printer = FakeDownloadPrinter{};
    printer.attach(t->devices);
  }
  // A file in the application folder; its full path.
  QString file(const QString &name, const QByteArray &bytes) const {
    app.writeFile(name, bytes);
    return app.path() + name;
  }
  // Runs what is queued on the printer's worker (a window's closing exchanges) before returning.
  void drainWorker() { ctx->RunNow<Status>(ctx->current, [](PrinterLink &) { return Status(); }); }
  QList<int> writeSizes() const {
    QList<int> sizes;
    for (const QByteArray &w : t->devices.writes()) sizes << static_cast<int>(w.size());
    return sizes;
  }
};

}  // namespace downloadtest
