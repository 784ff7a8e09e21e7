// The user-font and update-file downloads as operations, over the fake device.
#include "ops/userfont_update.h"

#include "download_fixture.h"

using namespace downloadtest;
using storagetest::ByteAt;
using storagetest::Le16At;
using storagetest::SumOf;

namespace {
// Both helpers wait for RunNow to hand back the outcome, so the lambdas can capture the file and
// progress by reference.
struct DownloadOps : DownloadFixture {
  // Belongs to the test object, so calling SetUp() again inside a test does not renew it.
  ops::DownloadProgress progress;

  // The set goes in upper case as the window lists it; the start line carries it in lower case,
  // "GBK" as "gbk".
  ops::DownloadOutcome userFont(const QByteArray &font, const QString &charset = "GBK") {
    return ctx->RunNow<ops::DownloadOutcome>(
        ctx->current, [&](PrinterLink &l) { return ops::DownloadUserFont(l, font, charset, &progress); });
  }
  ops::DownloadOutcome update(const QByteArray &file) {
    return ctx->RunNow<ops::DownloadOutcome>(
        ctx->current, [&](PrinterLink &l) { return ops::InstallUpdateFile(l, file, &progress); });
  }
};
}  // namespace

// 1024 bytes fill the first packet exactly, and a full packet does not end the download: 1024 /
// 1024 + 1 = 2 packets. With the start line that makes three writes.
TEST_F(DownloadOps, UserFontOf1024BytesIsTwoPacketsTheSecondEmptyFfPaddedAndSummedOver1034Bytes) {
  const QByteArray font = FileOf(1024);
  const ops::DownloadOutcome r = userFont(font, "GBK");
  ASSERT_TRUE(r.status.ok()) << r.status.failure().key.toStdString();
  EXPECT_TRUE(r.started);

  const QList<QByteArray> w = t->devices.writes();
  ASSERT_EQ(w.size(), 3);
  EXPECT_EQ(w[0], QByteArray("\x1B\x1C& V1 do \"userfont_download\" \"gbk\"\r\n"));
  // Write 0 is the start line, so write i carries packet number i - 1. The checks read the mark in
  // bytes 0 to 3, the number from byte 4, the data length from byte 8, 1024 data bytes from byte
  // 10 and the sum in the last two bytes.
  for (int i : {1, 2}) {
    SCOPED_TRACE(i);
    const QByteArray &p = w[i];
    ASSERT_EQ(p.size(), 1036);
    EXPECT_EQ(p.left(4), QByteArray("\xDD\xCC\xBB\xAA"));
    EXPECT_EQ(Le16At(p, 4), i - 1);
    // The sum covers the padding too and keeps only its low 16 bits. The 1024 bytes of 0xFF alone
    // add up to 261120, which leaves 64512.
    EXPECT_EQ(Le16At(p, 1034), SumOf(p, 1034));
  }
  EXPECT_EQ(Le16At(w[1], 8), 1024);
  EXPECT_EQ(w[1].mid(10, 1024), font);
  EXPECT_EQ(Le16At(w[2], 8), 0);
  EXPECT_EQ(w[2].mid(10, 1024), QByteArray(1024, '\xFF'));

  // 100 ms before the start reply, 1000 ms after the first packet, 30 ms after the others.
  EXPECT_EQ(t->clock.waits(), (QList<int>{100, 1000, 30}));
  // Counts packets; the start line is not a step.
  EXPECT_EQ(progress.steps.load(), 2);
  // A new printer object, its port, and the port opened again by the start line.
  EXPECT_EQ(t->devices.trace(), "close,create,open,open,write,read,write,read,write,read,close");
  EXPECT_FALSE(t->devices.isOpen());
}

TEST_F(DownloadOps, UserFontFailuresAndWhatTheyLeaveOpen) {
  struct Case {
    const char *name;
    std::function<void(DownloadOps &)> arrange;
    QByteArray font;
    const char *key;
    int code;
    bool started;
    int writes;
    bool portOpen;
  };
  // shortAckAt counts packets from 0. A file of 3000 bytes needs three packets, and a short answer
  // to the second leaves the start line and two packets written, so writes is 3. Without "OK" only
  // the start line went out and started stays false, though the port is open.
  const Case cases[] = {
      {"no OK", [](DownloadOps &f) { f.printer.answerOk = false; }, FileOf(10), "FormDownloadFont_ErrIO", 0, false, 1, true},
      {"short acknowledgement", [](DownloadOps &f) { f.printer.shortAckAt = 1; }, FileOf(3000), "FormDownloadFont_ErrIO",
       0, true, 3, true},
      {"port does not open", [](DownloadOps &f) { f.t->devices.openResults = {-4}; }, FileOf(10), "_Err_OpenPort", -4,
       false, 0, false},
      {"empty file", [](DownloadOps &) {}, QByteArray(), "_Err_FileEmpty", 0, false, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own printer settings and an empty record of writes, so SetUp() runs
    // again, and before arrange, which changes what it has set up.
    SetUp();
    c.arrange(*this);
    const ops::DownloadOutcome r = userFont(c.font);
    ASSERT_FALSE(r.status.ok());
    EXPECT_EQ(r.status.failure().key, c.key);
    EXPECT_EQ(r.status.failure().code, c.code);
    EXPECT_EQ(r.started, c.started);
    EXPECT_EQ(t->devices.writes().size(), c.writes);
    EXPECT_EQ(t->devices.isOpen(), c.portOpen);
  }
  // A printer object that cannot be made is reported, and the port of none does not open.
  SetUp();
  // The two codes differ: createCode keeps the -9 of the failed creation, while the status carries
  // kNoObject from the attempt to open a port without an object.
  t->devices.createResult = -9;
  const ops::DownloadOutcome r = userFont(FileOf(10));
  EXPECT_EQ(r.createCode, -9);
  EXPECT_EQ(r.status.failure().key, "_Err_OpenPort");
  EXPECT_EQ(r.status.failure().code, Session::kNoObject);
}

TEST_F(DownloadOps, UpdateSwitchesToUpdateModeOnItsOwnLineThenSendsEachSectionThenReadsTheFinalStatus) {
  const QByteArray file = TwoSections();
  const ops::DownloadOutcome r = update(file);
  ASSERT_TRUE(r.status.ok()) << r.status.failure().key.toStdString();
  // The first size is taken from the recorded write itself, so only the others are tested here: a
  // 76-byte header before each section, and 3000 bytes of data cut into 1024 + 1024 + 952.
  EXPECT_EQ(writeSizes(), (QList<int>{static_cast<int>(t->devices.writes()[0].size()), 76, 100, 76, 1024, 1024, 952}));
  const QList<QByteArray> w = t->devices.writes();
  EXPECT_EQ(w[0], QByteArray("\x1B\x1C& V1 do \"dfu\"\r\n"));
  // Unlike font packets, the pieces have no frame or padding, so joined together they are the file
  // again.
  EXPECT_EQ(w.mid(1).join(), file);
  // "dfu" ends with the printer object released; the update goes out on a new one.
  EXPECT_EQ(t->devices.trace(),
            "open,write,close,create,open,write,read,write,write,read,write,write,write,read,close");
  // No one-second pause appears, because the first read of the final status is already answered.
  EXPECT_EQ(t->clock.waits(), (QList<int>{100, 100}));
  // Two headers and four data pieces; the "dfu" line is not a step.
  EXPECT_EQ(progress.steps.load(), 6);
  EXPECT_EQ(progress.finalReads.load(), 1);
}

TEST_F(DownloadOps, UpdateFileThatTheSectionsDoNotTileIsRefusedWithoutAByteWritten) {
  const QByteArray file = TwoSections();
  QByteArray overrun = file;
  // The second section starts at 76 + 100 = 176 and its length is stored low byte first from byte
  // 4, so 0x0BB8 (3000) becomes 0x0BB9. The section would then end at 3253 in a file of 3252
  // bytes.
  overrun[176 + 4] = static_cast<char>(0xB9);  // the second section claims 3001 bytes
  overrun[176 + 5] = static_cast<char>(0x0B);
  struct Case {
    const char *name;
    QByteArray bytes;
    int offset;
  };
  // The offset is where the section that does not fit begins, not where the bytes run out: cut to
  // 200 bytes, the file has 24 of the 76 header bytes left at 176, and 176 is reported.
  const Case cases[] = {
      {"truncated in the last section's data", file.left(file.size() - 1), 176},
      {"truncated in a header", file.left(200), 176},
      {"a section overrunning the end", overrun, 176},
      {"trailing bytes that are no section", file + "garbage", 3252},
      {"empty", QByteArray(), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const ops::DownloadOutcome r = update(c.bytes);
    ASSERT_FALSE(r.status.ok());
    EXPECT_EQ(r.status.failure().key, "FormGDL_err_Layout");
    // For this failure the code field carries the byte offset.
    EXPECT_EQ(r.status.failure().code, c.offset);
    EXPECT_EQ(r.status.failure().cause, Failure::Cause::Local);
    EXPECT_FALSE(r.started);
    EXPECT_TRUE(t->devices.events.empty()) << t->devices.trace().toStdString();
  }
}

TEST_F(DownloadOps, UpdateFailuresNameTheirSectionAndLeaveThePortOpen) {
  struct Case {
    const char *name;
    std::function<void(DownloadOps &)> arrange;
    const char *key;
    QStringList at;  // the section it stopped at and how many there are
    int writes;
  };
  // statusAt counts headers from 0, so the refusal of the second one comes after the "dfu" line, a
  // header, 100 bytes and a header: 4 writes. Failures of the final status come after all 7 writes
  // and name no section.
  const Case cases[] = {
      {"status 3 for the second header", [](DownloadOps &f) { f.printer.headerStatus = 3, f.printer.statusAt = 1; },
       "FormGDL_err_Crc", {"2", "2"}, 4},
      {"status 9", [](DownloadOps &f) { f.printer.headerStatus = 9; }, "FormGDL_err_Unknown", {"1", "2"}, 2},
      {"final status 5", [](DownloadOps &f) { f.printer.finalStatus = "\x05"; }, "FormGDL_err_StorageCheck", {}, 7},
      {"final status only at the 101st read",
       [](DownloadOps &f) { f.printer.finalEmptyReads = 100; }, "_Err_ReadData", {}, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.arrange(*this);
    const ops::DownloadOutcome r = update(TwoSections());
    ASSERT_FALSE(r.status.ok());
    EXPECT_EQ(r.status.failure().key, c.key);
    const Phrase at = c.at.isEmpty() ? Phrase() : Phrase{ops::kUpdateAtSection, c.at};
    EXPECT_EQ(r.status.failure().frame, at);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(t->devices.writes().size(), c.writes);
    // The port stays open after a failure once the update has started; the window's Cancel closes
    // it.
    EXPECT_TRUE(t->devices.isOpen());
  }
  // The number of a status without a text of its own goes into that text.
  EXPECT_EQ(ops::FillFailureText(Failure::of(Failure::Cause::Refused, "FormGDL_err_Unknown", 9),
                                 ctx->LangText("FormGDL_err_Unknown")),
            "The printer reported update status 9");

  // A "dfu" line that did not go out stops the update before any section.
  SetUp();
  // The first write is the "dfu" line, so it takes the -7. The failed write is still recorded,
  // hence one write below.
  t->devices.writeResults = {-7};
  const ops::DownloadOutcome r = update(TwoSections());
  EXPECT_EQ(r.status.failure().key, "_Err_WriteData");
  EXPECT_FALSE(r.started);
  EXPECT_EQ(t->devices.writes().size(), 1);
}

// Bytes include the headers. A step that completes a section already moves the position to the
// next one, so after 2 steps it is section 2 at byte 176; after the last step there is no next
// section and it stays at 2.
TEST(UpdatePositionAt, SectionAndBytesAfterEachStep) {
  const storage::UpdateFileLayout layout = storage::WalkUpdateFile(TwoSections());
  struct Case {
    qint64 steps;
    int section;
    qint64 bytes;
  };
  // Steps: header 1, 100 bytes; header 2, 1024, 1024, 952.
  const Case cases[] = {{0, 1, 0}, {1, 1, 76}, {2, 2, 176}, {3, 2, 252}, {4, 2, 1276}, {5, 2, 2300}, {6, 2, 3252}};
  for (const Case &c : cases) {
    const ops::UpdatePosition p = ops::UpdatePositionAt(layout, c.steps);
    EXPECT_EQ(p.section, c.section) << c.steps;
    EXPECT_EQ(p.bytes, c.bytes) << c.steps;
    EXPECT_EQ(p.sections, 2);
    EXPECT_EQ(p.totalBytes, 3252);
  }
}
