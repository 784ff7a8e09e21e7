// The virtual printer's two TSPL memories: DOWNLOAD, the listings, the figures, KILL and RUN.
#include "sim_line.h"

namespace {

// Four bytes, low byte first, read as a signed number: FF FF FF FF gives -1, which the
// fixed-figures test relies on.
qint32 figure(const QByteArray &reply, int at) {
  quint32 v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<quint8>(reply[at + i]);
  return static_cast<qint32>(v);
}

struct TsplMemorySim : SimStorageTest {
  // As the download window sends a file: the memory's prefix, then the file in 1024-byte pieces.
  void sendFile(const QByteArray &prefix, const QByteArray &file) {
    line->send(prefix);
    for (qsizetype at = 0; at < file.size(); at += 1024) {
      line->send(file.mid(at, 1024));
      // The pause makes it likely that the pieces arrive in separate reads, so the printer has to
      // put a file together across them.
      QThread::msleep(5);
    }
  }
  QByteArray listing(char memory) {
    line->send(QByteArray("ZZZFILES ") + memory + "\r\n");
    return line->readUntil('\r');
  }
  QByteArray sizes() {
    line->send("ZZZFILESSIZE\r\n");
    // The reply is binary, four figures of 4 bytes, and any byte value may occur in it. It is
    // therefore read by count and not up to an end character.
    return line->read(16);
  }
};

TEST_F(TsplMemorySim, DownloadListKillAndRunRoundTrip) {
  labelsim::Profile p;
  p.storage.flashSize = 100000;
  p.storage.dramSize = 50000;
  start(p);
  // The quoted "EOP inside" must not end the program; only the line EOP does, and that line is not
  // stored.
  const QByteArray program = "SIZE 60 mm,40 mm\r\nCLS\r\nTEXT 10,10,\"3\",0,1,1,\"EOP inside\"\r\nPRINT 1\r\n";
  QByteArray data(2500, '\0');
  // The values 0 to 252 include NUL, CR, LF and quotes, so the file comes through whole only if
  // the printer goes by the announced 2500 bytes.
  for (int i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 253);
  sendFile("DOWNLOAD F,", "\"MY LABEL.BAS\"\r\n" + program + "EOP\r\n");
  sendFile("DOWNLOAD ", "\"LOGO.PCX\",2500," + data);
  sendFile("DOWNLOAD F,", "\"B.BAS\",3,CLS");

  EXPECT_EQ(sim->stored("flash", "MY LABEL.BAS"), program);
  EXPECT_EQ(sim->stored("dram", "LOGO.PCX"), data);
  EXPECT_EQ(listing('F'), "MY LABEL.BAS,B.BAS\r");
  EXPECT_EQ(listing('N'), "LOGO.PCX\r");
  const QByteArray figures = sizes();
  ASSERT_EQ(figures.size(), 16);
  EXPECT_EQ(figure(figures, 0), 100000);
  // The figures are total and free for FLASH, then the same for DRAM. The program has 67 bytes and
  // B.BAS 3, so 99930 remain.
  EXPECT_EQ(figure(figures, 4), 100000 - program.size() - 3);
  EXPECT_EQ(figure(figures, 8), 50000);
  EXPECT_EQ(figure(figures, 12), 50000 - 2500);

  line->send("RUN \"MY LABEL.BAS\"\r\nRUN \"NONE.BAS\"\r\n");
  EXPECT_TRUE(sim->loggedContaining(QString("RUN \"MY LABEL.BAS\": running the file in FLASH (%1 bytes)").arg(program.size())));
  EXPECT_TRUE(sim->loggedContaining("RUN \"NONE.BAS\": no such file"));
  line->send("KILL F,\"MY LABEL.BAS\"\r\n");
  EXPECT_EQ(listing('F'), "B.BAS\r");
  // Delete all of both memories arrives as one write.
  line->send("KILL \"*\"\r\nKILL F,\"*\"\r\n");
  EXPECT_EQ(listing('F'), "\r");
  EXPECT_EQ(listing('N'), "\r");
  // Without "F," KILL works on DRAM, where LOGO.PCX was the only file.
  EXPECT_TRUE(sim->loggedContaining("KILL \"*\": 1 files deleted from DRAM"));
}

TEST_F(TsplMemorySim, FullMemoryFixedFiguresAndOtherCommandSets) {
  labelsim::Profile p;
  ASSERT_TRUE(labelsim::builtinProfile("tspl-memory", &p));
  // 100 bytes of DRAM can't take the 200-byte file sent below, while the fixed reply sets what the
  // size query answers.
  ASSERT_TRUE(labelsim::applyStorageKey("tspl.dram", "100", &p.storage));
  ASSERT_TRUE(labelsim::applyStorageKey("tspl.sizes", "-1,2048,3072,-4096", &p.storage));
  start(p);
  EXPECT_EQ(listing('F'), "A.BAS,MY LABEL.BAS,LOGO.PCX\r");
  const QByteArray figures = sizes();
  ASSERT_EQ(figures.size(), 16);
  EXPECT_EQ(figure(figures, 0), -1);
  EXPECT_EQ(figure(figures, 12), -4096);
  // The data is taken in whole, so the next command is read as one.
  sendFile("DOWNLOAD ", "\"BIG.PCX\",200," + QByteArray(200, 'x'));
  EXPECT_TRUE(sim->loggedContaining("DOWNLOAD \"BIG.PCX\": data file of 200 bytes not stored, DRAM has"));
  // Had the 200 bytes not been consumed, they would stand in front of this command and spoil it.
  // The list also shows that nothing of BIG.PCX was kept.
  EXPECT_EQ(listing('N'), "TEMP.BAS\r");

  start("esc");
  line->send("ZZZFILES F\r\n");
  EXPECT_EQ(line->read(1, 300), QByteArray());
  EXPECT_TRUE(sim->loggedContaining("ZZZFILES F: not in this printer's command set, ignored"));
}

}  // namespace
