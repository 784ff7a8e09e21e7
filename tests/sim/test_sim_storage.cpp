// The virtual printer's memory over variable lines: file downloads in acknowledged packets,
// user fonts, update files, the lists and figures, faults, and the copies it saves.
#include "sim_line.h"
#include "storage_commands.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

namespace {

// Both shapes are 1036-byte packets. They differ in two ways: a File packet pads unused data space
// with 0 and sums only the header and the real data, while a UserFont packet pads with 0xFF and
// sums everything before the sum field.
enum class Shape { File, UserFont };

// Low byte first: 1500 is 0x05DC, so two bytes at `at` become DC 05. The array must already reach
// at + bytes, and higher bits that don't fit in `bytes` are dropped.
void putLe(QByteArray &b, int at, quint32 v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Reads what putLe wrote, starting at the highest byte. The cast to quint8 matters because a plain
// char above 0x7F could be negative and would spread its sign over the upper bits.
quint32 getLe(const QByteArray &b, int at, int bytes) {
  quint32 v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<quint8>(b[at + i]);
  return v;
}
// The total is kept in 32 bits and cut to 16 at the end, so it wraps: 1034 bytes of 0xFF add up to
// 263670, which leaves 1526.
quint16 sumOf(const QByteArray &b, int count) {
  quint32 s = 0;
  for (int i = 0; i < count; ++i) s += static_cast<quint8>(b[i]);
  return static_cast<quint16>(s);
}

// Puts the sum back after a test changed a packet on purpose.
void reseal(QByteArray &p, Shape shape) {
  // The length comes from the packet itself, which a test may have raised above 1024. The cap
  // keeps the summed range at 10 + 1024 = 1034 bytes at most, so it never runs into the sum field.
  const int n = static_cast<int>(getLe(p, 8, 2));
  putLe(p, 1034, sumOf(p, shape == Shape::UserFont ? 1034 : 10 + std::min(n, 1024)), 2);
}

// Layout: four start bytes, index at 4, data length at 8, data from 10, sum at 1034. `data` may
// hold at most 1024 bytes, or it would run into the sum field. The sum goes in last because it
// covers all the other fields.
QByteArray packet(quint32 index, const QByteArray &data, Shape shape) {
  QByteArray p(1036, shape == Shape::UserFont ? '\xFF' : '\0');
  p.replace(0, 4, QByteArray("\xDD\xCC\xBB\xAA", 4));
  putLe(p, 4, index, 4);
  putLe(p, 8, static_cast<quint32>(data.size()), 2);
  p.replace(10, data.size(), data);
  reseal(p, shape);
  return p;
}

// size / 1024 + 1 packets: a multiple of 1024 ends with an empty one.
QList<QByteArray> packetsOf(const QByteArray &file, Shape shape = Shape::File) {
  QList<QByteArray> out;
  // 100 bytes give 1 packet, 1024 and 1500 give 2, and 5000 give 5. An empty file gives no packet
  // at all.
  const int count = file.isEmpty() ? 0 : static_cast<int>(file.size() / 1024 + 1);
  // For a file of exactly 1024 bytes, mid(1024, 1024) is empty, and that makes the closing packet
  // of length 0.
  for (int i = 0; i < count; ++i) out << packet(static_cast<quint32>(i), file.mid(i * 1024, 1024), shape);
  return out;
}

// i * seed alone repeats at least every 256 bytes, so all 1024-byte blocks would be equal and a
// swapped or repeated packet would go unnoticed. The i / 251 term makes the blocks differ.
QByteArray patterned(int size, int seed) {
  QByteArray b(size, '\0');
  for (int i = 0; i < size; ++i) b[i] = static_cast<char>((i * seed + i / 251) & 0xFF);
  return b;
}

// A full acknowledgement has 12 bytes: the packet's first 8 (start bytes and index), the status at
// 8, and at 10 the sum of the first 10. index() and status() need those bytes to be present;
// sumRight() checks the size first, so a cut reply simply counts as wrong.
struct Ack {
  QByteArray bytes;
  bool echoes(const QByteArray &pkt) const { return bytes.left(8) == pkt.left(8); }
  quint32 index() const { return getLe(bytes, 4, 4); }
  quint16 status() const { return static_cast<quint16>(getLe(bytes, 8, 2)); }
  bool sumRight() const { return bytes.size() == 12 && sumOf(bytes, 10) == getLe(bytes, 10, 2); }
};

struct StorageSim : SimStorageTest {
  // Announces a download and sends every packet; returns the acknowledgements.
  QList<Ack> download(const QByteArray &announce, const QList<QByteArray> &packets) {
    // The packets may only follow the "OK", since that reply shows the printer has left its
    // command mode for the transfer.
    line->send(variableLine(announce));
    EXPECT_EQ(line->read(2), QByteArray("OK"));
    QList<Ack> acks;
    for (const QByteArray &p : packets) {
      line->send(p);
      // One packet at a time, each waiting for its answer. A missing or cut answer still adds an
      // entry with fewer bytes after the 2-second deadline, so the result always has as many
      // entries as there were packets.
      acks << Ack{line->read(12)};
    }
    return acks;
  }
};

TEST_F(StorageSim, StoresAFileSentInAcknowledgedPacketsByteExact) {
  start("zqa");
  struct Case {
    const char *kind, *name;
    int size, packets;
    const char *lastLog;
  };
  // The sizes cover the three ways a file can end: 1024 needs an empty closing packet, 1500 ends
  // with a partly filled one, and 100 fits in a single packet.
  const Case cases[] = {
      {"bitmaps", "logo.bmp", 1024, 2, "packet 1: 0 bytes, accepted"},
      {"fonts", "V07simhei.ttf", 1500, 2, "packet 1: 476 bytes, accepted"},
      {"labels", "a.zpl.prn", 100, 1, "packet 0: 100 bytes, accepted"},
  };
  qint64 used = 0;
  // Taken before the first download, so each later figure can be checked as this start value minus
  // the bytes sent. Only file data counts, not packet headers or padding: after the three files
  // `used` is 1024 + 1500 + 100 = 2624.
  const qint64 free = getval("remain_capacity").toLongLong();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray file = patterned(c.size, c.size);
    const QList<QByteArray> packets = packetsOf(file);
    ASSERT_EQ(packets.size(), c.packets);
    const QList<Ack> acks =
        download(QString("do \"download\" \"%1\" \"%2\"").arg(c.kind, c.name).toLatin1(), packets);
    for (int i = 0; i < acks.size(); ++i) {
      EXPECT_TRUE(acks[i].echoes(packets[i])) << i;
      EXPECT_EQ(acks[i].status(), 0) << i;
      EXPECT_TRUE(acks[i].sumRight()) << i;
    }
    EXPECT_EQ(sim->stored(c.kind, c.name), file);
    EXPECT_TRUE(sim->loggedContaining(c.lastLog));
    used += c.size;
    EXPECT_EQ(getval("use_capacity").toLongLong(), used);
    EXPECT_EQ(getval("remain_capacity").toLongLong(), free - used);
  }
  // The lists have two formats: fonts are separated by commas with none at the end, while bitmaps
  // and labels have a comma after every entry.
  EXPECT_EQ(getval("fonts"), "V07simhei.ttf");
  EXPECT_EQ(getval("bitmaps"), "logo.bmp,");
  EXPECT_EQ(getval("labels"), "a.zpl.prn,");
}

TEST_F(StorageSim, ListsPrintsAndDeletesWhatItHolds) {
  // This profile starts with items already stored: the font V01arial.ttf, the picture logo.bmp and
  // the template auto.zpl.prn. The expected lists below build on them.
  start("memory-300");
  EXPECT_EQ(getval("dpi"), "300");
  EXPECT_EQ(getval("autoform"), "auto.zpl.prn,");
  download("do \"download\" \"fonts\" \"V07simhei.ttf\"", packetsOf(patterned(10, 3)));
  download("do \"download\" \"autoform\" \"new.zpl.prn\"", packetsOf(patterned(20, 3)));
  EXPECT_EQ(getval("fonts"), "V01arial.ttf,V07simhei.ttf");
  EXPECT_EQ(getval("autoform"), "new.zpl.prn,") << "one automatic template at a time";
  EXPECT_FALSE(sim->stored("autoform", "auto.zpl.prn"));

  // A font is deleted by its file name without the number.
  line->send(variableLine("do \"delete\" \"fonts\" \"simhei.ttf\""));
  EXPECT_TRUE(sim->loggedContaining("do \"delete\" \"fonts\" \"simhei.ttf\": deleted \"V07simhei.ttf\""));
  EXPECT_EQ(getval("fonts"), "V01arial.ttf");
  // Deleting all pictures is one line per list entry, the empty last one included.
  line->send(variableLine("do \"print\" \"bitmaps\" \"logo.bmp\"") + variableLine("do \"delete\" \"bitmaps\" \"logo.bmp\"") +
             variableLine("do \"delete\" \"bitmaps\" \"\""));
  // Splitting the list "logo.bmp," at its comma gives "logo.bmp" and an empty name. The printer
  // must answer the empty one with a log line and delete nothing for it.
  EXPECT_TRUE(sim->loggedContaining("do \"delete\" \"bitmaps\" \"\": no such item"));
  // Print and delete arrive in one write and must be carried out in order, as the picture is gone
  // after the second line.
  EXPECT_TRUE(sim->loggedContaining("do \"print\" \"bitmaps\" \"logo.bmp\": printing 202 bytes"));
  EXPECT_EQ(getval("bitmaps"), "");

  EXPECT_EQ(getval("autoform_switch"), "off");
  // The valid value goes first, so the "on" read back below also proves that the refused "maybe"
  // left the setting alone.
  line->send(variableLine("setval \"autoform_switch\" \"on\"") + variableLine("setval \"autoform_switch\" \"maybe\""));
  EXPECT_EQ(getval("autoform_switch"), "on");
  EXPECT_TRUE(sim->loggedContaining("setval \"autoform_switch\" \"maybe\": refused"));
}

// What the sender sees at the packet that shows a fault; afterwards the item is not stored and
// the printer takes commands again at once.
TEST_F(StorageSim, EachPacketFaultGivesWhatItPromises) {
  // A case is either a fault of the printer, set by key and value, or a mistake of the sender,
  // made by `spoil`. The index, status and sum columns are compared only when the full 12 bytes
  // are expected.
  struct Case {
    const char *what;
    Shape shape;
    const char *key, *value;                   // a profile key, or nullptr
    int faultyPacket;
    std::function<void(QByteArray &)> spoil;   // the sender's own mistake in that packet
    int ackBytes;                              // 0: no answer
    quint32 ackIndex;
    quint16 status;
    bool sumRight;
  };
  // Changes one byte and, unless told otherwise, puts the right sum back.
  const auto setByte = [](int at, int value, Shape shape, bool resealed = true) {
    // Captures by value, because the returned function runs long after setByte's own parameters
    // are gone.
    return [=](QByteArray &p) {
      p[at] = static_cast<char>(value);
      // With the right sum restored, the changed byte is the only thing wrong, so the printer
      // can't blame the sum instead. The "packet sum" case turns this off on purpose.
      if (resealed) reseal(p, shape);
    };
  };
  const Shape file = Shape::File, font = Shape::UserFont;
  // The 1500-byte file makes packet 0 with 1024 bytes and packet 1 with 476 (0x01DC). Capacity
  // 1200 therefore holds packet 0 but not both. Setting byte 9 to 4 turns the length into 0x04DC =
  // 1244, above 1024. Byte 1000 lies behind the data, which ends at 10 + 476 = 486, so only
  // padding changes.
  const Case cases[] = {
      {"wrong index", Shape::File, "fault.ack_wrong_index", "1", 1, nullptr, 12, 2, 0, true},
      {"damaged sum", Shape::File, "fault.ack_bad_sum", "0", 0, nullptr, 12, 0, 0, false},
      {"status", Shape::File, "fault.ack_status", "1:7", 1, nullptr, 12, 1, 7, true},
      {"short", Shape::File, "fault.ack_short", "0", 0, nullptr, 6, 0, 0, false},
      {"short user font", Shape::UserFont, "fault.ack_short", "1", 1, nullptr, 6, 1, 0, false},
      {"silence", Shape::File, "fault.silent_after", "0", 1, nullptr, 0, 0, 0, false},
      {"memory full", Shape::File, "capacity", "1200", 1, nullptr, 12, 1, labelsim::kMemoryFull, true},
      {"start bytes", file, nullptr, nullptr, 1, setByte(0, 0, file), 12, 1, labelsim::kBadStart, true},
      {"out of order", file, nullptr, nullptr, 1, setByte(4, 5, file), 12, 5, labelsim::kOutOfOrder, true},
      {"too long", file, nullptr, nullptr, 1, setByte(9, 4, file), 12, 1, labelsim::kTooLong, true},
      {"packet sum", file, nullptr, nullptr, 1, setByte(12, 0x77, file, false), 12, 1, labelsim::kBadSum, true},
      {"padding", font, nullptr, nullptr, 1, setByte(1000, 0, font), 12, 1, labelsim::kBadPadding, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    labelsim::Profile profile;
    // Loaded anew for each case, so a fault set by one case can't leak into the next. start() then
    // replaces both the printer and the connection.
    ASSERT_TRUE(labelsim::builtinProfile("zqu", &profile));
    if (c.key) {
      ASSERT_TRUE(labelsim::applyStorageKey(c.key, c.value, &profile.storage));
    }
    start(profile);
    const bool userFont = c.shape == Shape::UserFont;
    QList<QByteArray> packets = packetsOf(patterned(1500, 5), c.shape);
    if (c.spoil) c.spoil(packets[c.faultyPacket]);
    line->send(variableLine(userFont ? "do \"userfont_download\" \"big5\"" : "do \"download\" \"bitmaps\" \"x.bmp\""));
    ASSERT_EQ(line->read(2), QByteArray("OK"));
    // The packets before the faulty one must pass with status 0, which shows that the fault
    // appears at its own packet and not earlier.
    for (int i = 0; i < c.faultyPacket; ++i) {
      line->send(packets[i]);
      EXPECT_EQ(Ack{line->read(12)}.status(), 0);
    }
    line->send(packets[c.faultyPacket]);
    // read() waits for all 12 bytes or the deadline, so a cut or absent answer always uses up the
    // whole time. 400 ms keeps those cases short.
    const Ack ack{line->read(12, c.ackBytes == 12 ? 2000 : 400)};
    EXPECT_EQ(ack.bytes.size(), c.ackBytes);
    if (c.ackBytes > 0) {
      // Even a 6-byte answer begins with the start bytes as they were sent, spoiled ones included.
      EXPECT_EQ(ack.bytes.left(4), packets[c.faultyPacket].left(4));
    }
    if (c.ackBytes == 12) {
      EXPECT_EQ(ack.index(), c.ackIndex);
      EXPECT_EQ(ack.status(), c.status);
      EXPECT_EQ(ack.sumRight(), c.sumRight);
    }
    EXPECT_FALSE(sim->stored(userFont ? "userfont" : "bitmaps", userFont ? "big5" : "x.bmp"));
    EXPECT_EQ(getval("ppl"), "tsc") << "the printer is back at its commands";
  }
}

// A sender that stops between packets leaves the printer in the middle of the file: it takes
// whatever comes next as packet data, until a packet of fewer than 1024 bytes ends the file.
TEST_F(StorageSim, AFileLeftBetweenPacketsWaitsForTheRestUntilAShortPacketEndsIt) {
  start("memory");
  // 5000 bytes make five packets. Only the first two are sent, so the printer holds 2048 bytes and
  // expects packet 2.
  const QList<QByteArray> packets = packetsOf(patterned(5000, 3));
  download("do \"download\" \"fonts\" \"V07simhei.ttf\"", packets.mid(0, 2));

  // A command minutes later, from another program, is swallowed as the start of packet 2.
  QThread::msleep(400);
  const QByteArray command = variableLine("getval \"use_capacity\"");
  line->send(command);
  EXPECT_EQ(line->read(1, 700), QByteArray()) << "no answer: the printer is still receiving";
  // The command is 30 bytes long: 7 of prefix, 21 of text and CR LF. The log must count exactly
  // these as the beginning of packet 2.
  EXPECT_TRUE(sim->loggedContaining(QString("waiting for the rest of packet 2 (%1 of 1036 bytes so far)").arg(command.size())));
  // Filled up to a packet, it is refused; the file is not stored and commands work again.
  line->send(QByteArray(1036 - command.size(), '\0'));
  // The 1006 zero bytes complete the 1036, and the printer checks the whole as a packet. It begins
  // with the command's escape prefix instead of the start bytes, hence this status.
  EXPECT_EQ(Ack{line->read(12)}.status(), labelsim::kBadStart);
  EXPECT_FALSE(sim->stored("fonts", "V07simhei.ttf"));
  EXPECT_EQ(getval("ppl"), "tsc");

  // The same stop, now closed by a packet of 0 bytes with the next index: the file ends there
  // with what came, and can be deleted by its name.
  download("do \"download\" \"fonts\" \"V07simhei.ttf\"", packets.mid(0, 2));
  QThread::msleep(400);
  // Index 2 is the next one due after packets 0 and 1; another index would be refused as out of
  // order. Length 0 is below 1024 and so ends the file.
  line->send(packet(2, {}, Shape::File));
  const Ack closing{line->read(12)};
  EXPECT_EQ(closing.status(), 0);
  EXPECT_EQ(closing.index(), 2u);
  EXPECT_EQ(sim->stored("fonts", "V07simhei.ttf"), patterned(5000, 3).left(2048));
  line->send(variableLine("do \"delete\" \"fonts\" \"V07simhei.ttf\""));
  EXPECT_EQ(getval("fonts"), "V01arial.ttf");
}

// The time a printer takes before it acknowledges: every packet's processing time, and one packet
// answered late.
TEST_F(StorageSim, AcknowledgementsComeAfterTheProcessingTimeAndTheLateOneLater) {
  labelsim::Profile profile;
  ASSERT_TRUE(labelsim::builtinProfile("zqa", &profile));
  ASSERT_TRUE(labelsim::applyStorageKey("ack_delay", "150", &profile.storage));
  // The value reads packet:milliseconds, so packet 1 is the late one and packet 0 shows only the
  // general 150 ms delay.
  ASSERT_TRUE(labelsim::applyStorageKey("fault.ack_late", "1:600", &profile.storage));
  start(profile);
  const QList<QByteArray> packets = packetsOf(patterned(1500, 5));
  line->send(variableLine("do \"download\" \"bitmaps\" \"x.bmp\""));
  ASSERT_EQ(line->read(2), QByteArray("OK"));
  line->send(packets[0]);
  // The 40 ms wait ends well before the 150 ms delay. The acknowledgement isn't lost: the next
  // read picks it up.
  EXPECT_EQ(line->read(12, 40), QByteArray()) << "not before the processing time";
  EXPECT_EQ(Ack{line->read(12)}.status(), 0);
  line->send(packets[1]);
  // 400 ms is longer than the normal 150 ms, so silence here can only come from the 600 ms fault.
  EXPECT_EQ(line->read(12, 400), QByteArray()) << "packet 1 is answered late";
  const Ack late{line->read(12)};
  EXPECT_EQ(late.index(), 1u);
  EXPECT_EQ(late.status(), 0);
  EXPECT_TRUE(sim->loggedContaining("packet 1: 476 bytes, accepted, answered 600 ms late (fault)"));
  EXPECT_EQ(sim->stored("bitmaps", "x.bmp"), patterned(1500, 5));
}

TEST_F(StorageSim, StartCommandsUnansweredWithTheFaultOrAnUnknownName) {
  labelsim::Profile faulty;
  ASSERT_TRUE(labelsim::builtinProfile("zqa", &faulty));
  ASSERT_TRUE(labelsim::applyStorageKey("fault.no_ok", "on", &faulty.storage));
  struct Case {
    bool fault;
    const char *announce;
  };
  // The last two cases run without a fault and fail on the name alone: "pictures" is not a folder
  // of this printer, and "GBK" differs from the accepted "gbk" only in case.
  for (const Case &c : {Case{true, "do \"download\" \"fonts\" \"V01a.ttf\""}, Case{true, "do \"userfont_download\" \"gbk\""},
                        Case{false, "do \"download\" \"pictures\" \"a.bmp\""}, Case{false, "do \"userfont_download\" \"GBK\""}}) {
    SCOPED_TRACE(c.announce);
    if (c.fault) start(faulty);
    else start("zqa");
    line->send(variableLine(c.announce));
    EXPECT_EQ(line->read(2, 300), QByteArray());
    // If a transfer had begun, this command would be swallowed as packet data and the answer would
    // be empty.
    EXPECT_EQ(getval("ppl"), "tsc") << "no transfer started";
  }
}

TEST_F(StorageSim, UserFontOf1024BytesIsTwoPaddedPackets) {
  start("zqu");
  const QByteArray font = patterned(1024, 9);
  const QList<QByteArray> packets = packetsOf(font, Shape::UserFont);
  ASSERT_EQ(packets.size(), 2);
  // The second packet carries no data, so its whole data area must be padding.
  EXPECT_EQ(packets[1].mid(10, 1024), QByteArray(1024, '\xFF'));
  const QList<Ack> acks = download("do \"userfont_download\" \"gbk\"", packets);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(acks[i].echoes(packets[i]));
    EXPECT_EQ(acks[i].status(), 0);
    EXPECT_TRUE(acks[i].sumRight());
  }
  EXPECT_EQ(sim->stored("userfont", "gbk"), font);
  // The sum covers the whole padded data area, not only 10 + n bytes as a file packet's does.
  QByteArray fileSummed = packet(0, patterned(100, 2), Shape::UserFont);
  // 110 is 10 header bytes plus 100 data bytes, the range a File packet would use. The 924 padding
  // bytes left out add 235620, or 39012 after the 16-bit wrap, so the two sums can't agree by
  // chance.
  putLe(fileSummed, 1034, sumOf(fileSummed, 110), 2);
  line->send(variableLine("do \"userfont_download\" \"jis\""));
  ASSERT_EQ(line->read(2), QByteArray("OK"));
  line->send(fileSummed);
  EXPECT_EQ(Ack{line->read(12)}.status(), labelsim::kBadSum);
}

// The name has 32 bytes, from 12 to 44, and the version 32 more up to the end at 76; longer texts
// would run over. Unused bytes stay 0. The size is low byte first, so 3000 is stored as B8 0B 00
// 00.
QByteArray sectionHeader(const QByteArray &name, const QByteArray &version, int type, int size) {
  QByteArray h(76, '\0');
  h.replace(0, 4, "KVU1");
  putLe(h, 4, static_cast<quint32>(size), 4);
  h[8] = static_cast<char>(type);
  h.replace(12, name.size(), name);
  h.replace(44, version.size(), version);
  return h;
}

struct UpdateSim : SimStorageTest {
  void startUpdate(const std::function<void(labelsim::Storage &)> &configure = {}) {
    labelsim::Profile p;
    ASSERT_TRUE(labelsim::builtinProfile("zqa", &p));
    // The printer takes the update as finished after this long without data, so a short gap keeps
    // the tests quick. `configure` runs afterwards and can still change it.
    p.storage.updateEndQuietMs = 250;
    if (configure) configure(p.storage);
    start(p);
    line->send(variableLine("do \"dfu\""));
    // Checked before the new connection is made, so the first section header meets a printer that
    // is already in update mode.
    ASSERT_TRUE(sim->loggedContaining("update mode"));
    reconnect();  // the program opens the port again after "dfu"
  }
  const QByteArray app = patterned(100, 7), fonts = patterned(3000, 11);
  // Header, status, data in pieces of at most 1024; returns the header's status (or nothing).
  QByteArray sendSection(const QByteArray &name, const QByteArray &data) {
    line->send(sectionHeader(name, "1.2.3", 2, static_cast<int>(data.size())));
    const QByteArray status = line->read(1);
    // A refused or missing status stops here. After a refusal the printer is back at its commands
    // and would read the section's data as such.
    if (status != QByteArray(1, '\0')) return status;
    // Unlike download packets, these pieces get no answer of their own: 3000 bytes go out as 1024,
    // 1024 and 952 in a row.
    for (qsizetype at = 0; at < data.size(); at += 1024) line->send(data.mid(at, 1024));
    return status;
  }
};

TEST_F(UpdateSim, TwoSectionsAreAcceptedAndTheFinalStatusFollowsOnceTheLineIsQuiet) {
  startUpdate();
  EXPECT_EQ(sendSection("app.bin", app), QByteArray(1, '\0'));
  EXPECT_EQ(sendSection("fonts.bin", fonts), QByteArray(1, '\0'));
  // This third byte is the final status, which comes after the two header statuses already read by
  // sendSection.
  EXPECT_EQ(line->read(1), QByteArray(1, '\0'));
  EXPECT_EQ(sim->stored("update", "app.bin"), app);
  EXPECT_EQ(sim->stored("update", "fonts.bin"), fonts);
  EXPECT_TRUE(sim->loggedContaining("update section 1 header: \"fonts.bin\" version \"1.2.3\" type 2, 3000 bytes -> status 0"));
  EXPECT_EQ(getval("ppl"), "tsc") << "update mode has ended";
}

TEST_F(UpdateSim, UpdateFaults) {
  // A refused header ends update mode.
  startUpdate([](labelsim::Storage &s) {
    s.updateFaults.headerStatus = 3;
    // Sections count from 0, so the first header is still accepted and the second is refused.
    s.updateFaults.headerSection = 1;
  });
  EXPECT_EQ(sendSection("app.bin", app), QByteArray(1, '\0'));
  EXPECT_EQ(sendSection("fonts.bin", fonts), QByteArray(1, '\x03'));
  EXPECT_EQ(getval("ppl"), "tsc");

  // A late final status comes after the quiet gap and the delay.
  startUpdate([](labelsim::Storage &s) {
    s.updateFaults.finalLateMs = 500;
    s.updateFaults.finalStatus = 5;
  });
  sendSection("app.bin", app);
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(line->read(1, 3000), QByteArray(1, '\x05'));
  // Only the delay is a firm lower limit. The quiet gap of 250 ms comes on top, but part of it may
  // pass before the timer starts.
  EXPECT_GE(timer.elapsed(), 500);

  // No final status at all; afterwards the printer takes commands.
  startUpdate([](labelsim::Storage &s) { s.updateFaults.finalNever = true; });
  sendSection("app.bin", app);
  // 600 ms is well past the 250 ms quiet gap, so a final status that was going to be sent would
  // have come by now.
  EXPECT_EQ(line->read(1, 600), QByteArray());
  EXPECT_TRUE(sim->loggedContaining("final status withheld (fault)"));
  EXPECT_EQ(getval("ppl"), "tsc");
}

TEST_F(StorageSim, SavesEveryCompletedItemInsideItsFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  labelsim::Profile p;
  ASSERT_TRUE(labelsim::builtinProfile("zqa", &p));
  // One level below the temporary folder on purpose: "../../evil.bmp" taken from saved/bitmaps
  // would end up in the temporary folder itself, where the file search below would find it.
  p.storage.saveDir = dir.filePath("saved");
  start(p);
  const QByteArray picture = patterned(1500, 3), font = patterned(2048, 4);
  download("do \"download\" \"bitmaps\" \"logo.bmp\"", packetsOf(picture));
  download("do \"download\" \"bitmaps\" \"../../evil.bmp\"", packetsOf(picture));
  download("do \"userfont_download\" \"euc\"", packetsOf(font, Shape::UserFont));
  // Awaited before the disk is looked at, because the font is the last item sent.
  ASSERT_TRUE(sim->loggedContaining("userfont \"euc\" stored"));

  auto contents = [](const QString &path) {
    QFile f(path);
    // The word "missing" keeps an absent file apart from one that exists but is empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
  };
  EXPECT_EQ(contents(dir.filePath("saved/bitmaps/logo.bmp")), picture);
  EXPECT_EQ(contents(dir.filePath("saved/userfont/euc")), font);
  QStringList files;
  for (QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
    files << QDir(dir.path()).relativeFilePath(it.next());
  // The iterator gives no fixed order. Sorted, "_" comes before "l", so the renamed picture is
  // first.
  files.sort();
  ASSERT_EQ(files.size(), 3) << files.join(" ").toStdString();
  // The first dot and both slashes have become "_", which leaves a plain file name inside the
  // bitmaps folder. What follows the "~" is left open.
  EXPECT_TRUE(files[0].startsWith("saved/bitmaps/_._.._evil.bmp~")) << files[0].toStdString();
}

TEST(SimStorageKeys, ProfileKeysAndOptionsSetTheStorage) {
  labelsim::Profile p;
  QString error;
  ASSERT_TRUE(labelsim::parseProfile("name = m\ncapacity = 5000\nfault.ack_status = 3\nfault.dfu_header_status = 7@2\n"
                                     "tspl.sizes = -1,2,3,4\nack_delay = 2\nfault.ack_late = 4\n",
                                     &p, &error))
      << error.toStdString();
  EXPECT_EQ(p.storage.capacity, 5000);
  EXPECT_EQ(p.storage.packetFaults.statusAt, 3);
  // "fault.ack_status = 3" names only the packet, so the status falls back to 1. In the same way
  // "fault.ack_late = 4" gets 1000 ms.
  EXPECT_EQ(p.storage.packetFaults.status, 1);
  EXPECT_EQ(p.storage.updateFaults.headerStatus, 7);
  EXPECT_EQ(p.storage.updateFaults.headerSection, 2);
  EXPECT_EQ(p.storage.fixedSizesReply->at(0), -1);
  EXPECT_EQ(p.storage.ackDelayMs, 2);
  EXPECT_EQ(p.storage.packetFaults.lateAckAt, 4);
  EXPECT_EQ(p.storage.packetFaults.lateAckMs, 1000);
  // Each text breaks one rule: no negative amounts, no status 0 as a fault since 0 means success,
  // four size figures, a plain on or off, and a late answer of more than 0 ms.
  for (const char *bad : {"capacity = -1\n", "fault.ack_status = 1:0\n", "fault.dfu_header_status = 0\n",
                          "tspl.sizes = 1,2,3\n", "fault.no_ok = perhaps\n", "ack_delay = -1\n",
                          "fault.ack_late = 2:0\n"})
    EXPECT_FALSE(labelsim::parseProfile(bad, &p, &error)) << bad;
  // Starts as true so that the first call has to clear it; the second call then has to set it
  // again.
  bool takesValue = true;
  EXPECT_EQ(labelsim::storageOptionKey("--dfu-final-never", &takesValue), "fault.dfu_final_never");
  EXPECT_FALSE(takesValue);
  EXPECT_EQ(labelsim::storageOptionKey("--silent-after", &takesValue), "fault.silent_after");
  EXPECT_TRUE(takesValue);
}

}  // namespace
