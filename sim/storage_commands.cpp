/*
 * Answers the variable lines that list, print and delete stored items, report the storage figures
 * and bring files in. matchStorageLine claims a complete line only when isStorageLine knows its
 * keyword and argument count, and runLine then indexes the arguments on that promise. An accepted
 * download or dfu line installs a receiver, which takes the raw bytes that follow until one of its
 * methods returns false. PacketReceiver gathers a file and stores it after the last packet, while
 * UpdateReceiver stores section by section. Both work on the Storage in the printer's profile,
 * which the getval answers read as well.
 */
#include "storage_commands.h"

#include "variable_commands.h"

#include <algorithm>

namespace labelsim {

namespace {
// A packet is 4 start bytes, the index at 4, the data length at 8, the data area from 10 and the
// sum at 1034: 10 + 1024 + 2 = 1036. The constants depend on one another, so changing one means
// checking the rest.
constexpr int kPacketSize = 1036;
constexpr int kPacketData = 1024;
constexpr int kPacketHead = 10;
constexpr int kPacketSumAt = 1034;
constexpr int kAckSize = 12;
constexpr int kShortAck = 6;
constexpr int kSectionHeader = 76;
const QByteArray kPacketStart("\xDD\xCC\xBB\xAA", 4);
const QStringList kFileKinds{"fonts", "bitmaps", "labels", "autoform"};
const QStringList kCharsets{"gbk", "big5", "jis", "euc", "ascii"};
// answerGetval takes a name that is neither a figure nor the switch for a kind, so a new entry
// here needs its own branch there unless it is a kind.
const QStringList kListedVariables{"fonts", "bitmaps", "labels", "autoform", "use_capacity", "remain_capacity",
                                   "autoform_switch"};

// The cast to quint8 keeps a byte above 127 from spilling its sign into the higher bits. The bytes
// 00 04 00 00 give 0x400, which is 1024. The caller makes sure that four bytes exist at `at`.
quint32 le32(const QByteArray &b, int at) {
  quint32 v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<quint8>(b[at + i]);
  return v;
}
quint16 le16(const QByteArray &b, int at) {
  return static_cast<quint16>(static_cast<quint8>(b[at]) | (static_cast<quint8>(b[at + 1]) << 8));
}
// Overwrites bytes in place, so the array must already reach at + 1.
void putLe16(QByteArray &b, int at, quint16 v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
void putLe32(QByteArray &b, int at, quint32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// The 16-bit sum the packets and acknowledgements carry: bytes added, carries dropped.
quint16 sum16(const QByteArray &b, int count) {
  // 32 bits leave ample room: 1034 bytes of 255 add up to 263670, and the cast keeps 263670 - 4 *
  // 65536 = 1526.
  quint32 sum = 0;
  for (int i = 0; i < count; ++i) sum += static_cast<quint8>(b[i]);
  return static_cast<quint16>(sum);
}

QString quoted(const QStringList &texts) {
  QStringList q;
  for (const QString &t : texts) q << '"' + t + '"';
  return q.join(' ');
}

// An update header's text field: its bytes up to the first of value 32 or less.
QString headerText(const QByteArray &header, int at, int size) {
  QString out;
  // A space (32) ends the text too, so "my font" reads as "my". A field without such a byte is
  // taken to its full size. The cast matters where char is signed: a byte above 127 would count as
  // negative and end the text early.
  for (int i = at; i < at + size && static_cast<quint8>(header[i]) > 32; ++i) out += QChar(static_cast<quint8>(header[i]));
  return out;
}

// Room for an item of `kind` named `name` in the variable-protocol memory: what is free plus
// what the item it would replace holds.
qint64 roomFor(const Storage &s, const QString &kind, const QString &name) {
  // With a capacity of 1000, 700 used and an old item of 200 bytes under the same name, the room
  // is 300 + 200 = 500. For "autoform" the whole kind counts as free whatever the names, because
  // onPacket clears it before it stores the new one.
  qint64 room = s.capacity - s.used();
  if (kind == "autoform") {
    for (const StoredItem &item : s.items.value(kind)) room += item.data.size();
  } else if (const StoredItem *old = s.find(kind, name)) {
    room += old->data.size();
  }
  return room;
}

// The acknowledged packets of a file download (zero padding, sum over 10 + n bytes) or of a
// user font (FF padding, sum over 1034 bytes).
class PacketReceiver : public Receiver {
 public:
  enum class Shape { File, UserFont };
  PacketReceiver(Shape shape, QString kind, QString name) : shape_(shape), kind_(std::move(kind)), name_(std::move(name)) {}

  bool take(Printer &printer, QByteArray &input, Output &out) override {
    // Several packets may arrive in one piece, and a packet may arrive in several. Less than a
    // full packet stays in `input` for the next call, and so do the bytes behind the packet that
    // ends the transfer.
    while (input.size() >= kPacketSize) {
      const QByteArray packet = input.left(kPacketSize);
      input.remove(0, kPacketSize);
      if (!onPacket(printer.profile().storage, packet, out)) return false;
    }
    return true;
  }

  // The printer cannot tell a sender that has gone from a slow one: it keeps waiting for the
  // rest of the packet, and whatever comes next (a command from another program minutes later)
  // becomes packet data. Only a packet of fewer than 1024 bytes ends the file.
  bool leftIdle(Printer &, const QByteArray &pending, Output &out) override {
    // Logs again only when the number of waiting bytes has changed, so a long silence gives one
    // line. With nothing pending before a packet starts, both sides are 0 and no line is written.
    if (pending.size() != loggedPending_) {
      loggedPending_ = pending.size();
      out.log << QString("%1: waiting for the rest of packet %2 (%3 of %4 bytes so far)")
                     .arg(what())
                     .arg(packets_)
                     .arg(pending.size())
                     .arg(kPacketSize);
    }
    return true;
  }

 private:
  QString what() const { return QString("%1 \"%2\"").arg(kind_, name_); }

  // Checks one packet and answers it; false when the transfer is over.
  bool onPacket(Storage &storage, const QByteArray &packet, Output &out) {
    const PacketFaults &faults = storage.packetFaults;
    const quint32 index = le32(packet, 4);
    const int n = le16(packet, 8);
    const QString head = QString("packet %1: %2 bytes").arg(index).arg(n);
    // packets_ is the number of the packet now expected, as it counts those accepted so far. With
    // silentAfter = 2, packets 0 to 2 are answered and packet 3 ends the transfer.
    if (faults.silentAfter >= 0 && packets_ > faults.silentAfter) {
      out.log << head + ", no answer (fault); transfer dropped";
      return false;
    }
    const bool userFont = shape_ == Shape::UserFont;
    quint16 status = kAccepted;
    QString why;
    // The first failed check decides the status, so their order is part of the protocol's
    // behaviour. The length check has to stay ahead of the sum and padding checks: n can be up to
    // 65535, and those two use it to index into the 1036-byte packet.
    if (!packet.startsWith(kPacketStart)) {
      status = kBadStart;
      why = "start bytes " + Printer::hex(packet.left(4));
    } else if (index != static_cast<quint32>(packets_)) {
      status = kOutOfOrder;
      why = QString("packet %1 expected").arg(packets_);
    } else if (n > kPacketData) {
      status = kTooLong;
      // For a packet with n = 1000, a file's sum covers 10 + 1000 = 1010 bytes and leaves the
      // padding out, while a user font's covers 1034 bytes, padding included. `summed` stays in
      // scope for the log text below.
      why = "more than 1024 bytes";
    } else if (const int summed = userFont ? kPacketSumAt : kPacketHead + n;
               sum16(packet, summed) != le16(packet, kPacketSumAt)) {
      status = kBadSum;
      why = QString("sum %1 sent, %2 computed over %3 bytes").arg(le16(packet, kPacketSumAt)).arg(sum16(packet, summed)).arg(summed);
    } else if (userFont && packet.mid(kPacketHead + n, kPacketData - n) != QByteArray(kPacketData - n, '\xFF')) {
      status = kBadPadding;
      why = "padding is not FF";
    } else if (data_.size() + n > roomFor(storage, kind_, name_)) {
      status = kMemoryFull;
      why = QString("memory full (%1 bytes free)").arg(roomFor(storage, kind_, name_));
    } else if (faults.statusAt == packets_) {
      status = static_cast<quint16>(faults.status);
      why = "refused (fault)";
    }

    // The acknowledgement repeats the packet's start bytes and index, followed by the status at 8
    // and a sum over those 10 bytes at 10. A refused packet gets one as well, with its reason as
    // the status.
    QByteArray ack = packet.left(8) + QByteArray(kAckSize - 8, '\0');
    putLe16(ack, 8, status);
    QString fault;
    if (faults.wrongIndexAt == packets_) {
      putLe32(ack, 4, index + 1);
      fault = QString("acknowledged as packet %1 (fault)").arg(index + 1);
    }
    // Comes after the status and the index are written, so an acknowledgement with the wrong index
    // still has a matching sum. The damage and the cut below come later for the same reason: they
    // must not be summed over.
    putLe16(ack, 10, sum16(ack, 10));
    if (faults.badSumAt == packets_) {
      putLe16(ack, 10, static_cast<quint16>(le16(ack, 10) ^ 0x5A5A));
      fault = "acknowledgement sum damaged (fault)";
    }
    if (faults.shortAckAt == packets_) {
      ack.truncate(kShortAck);
      fault = QString("acknowledgement cut to %1 bytes (fault)").arg(kShortAck);
    }
    out.reply += ack;
    // The time the printer takes to check and keep a packet before it answers.
    const int lateMs = faults.lateAckAt == packets_ ? faults.lateAckMs : 0;
    // The longest delay wins instead of adding up when one Output gathers the answers to several
    // packets.
    out.delayMs = std::max(out.delayMs, storage.ackDelayMs + lateMs);

    if (status != kAccepted) {
      out.log << QString("%1, refused with status %2: %3; %4 not stored").arg(head).arg(status).arg(why, what());
      return false;
    }
    if (!fault.isEmpty()) {
      out.log << QString("%1, %2; transfer dropped").arg(head, fault);
      return false;
    }
    // Data is kept and the count advanced only past the refusal and fault exits, so packets_ stays
    // the index expected next.
    data_ += packet.mid(kPacketHead, n);
    ++packets_;
    // Lets leftIdle report the next packet's waiting bytes even if their number equals the last
    // one reported.
    loggedPending_ = 0;
    out.log << head + (lateMs > 0 ? QString(", accepted, answered %1 ms late (fault)").arg(lateMs) : ", accepted");
    // A file of 2048 bytes takes three packets, of 1024, 1024 and 0 bytes; the empty one ends it.
    if (n == kPacketData) return true;
    // The first packet with fewer than 1024 bytes is the last.
    if (kind_ == "autoform") storage.items.remove(kind_);  // the printer keeps one
    out.log << QString("%1 stored: %2 bytes in %3 packets").arg(what()).arg(data_.size()).arg(packets_);
    out.log << storage.store(kind_, name_, data_);
    return false;
  }

  Shape shape_;
  QString kind_, name_;
  QByteArray data_;
  int packets_ = 0;
  qsizetype loggedPending_ = 0;  // the piece of a packet last reported as waiting
};

// An update file: per section a 76-byte header answered by a status byte, then the section's
// data; after the last section, once the line is quiet, the final status byte.
class UpdateReceiver : public Receiver {
 public:
  bool take(Printer &printer, QByteArray &input, Output &out) override {
    Storage &storage = printer.profile().storage;
    while (!input.isEmpty()) {
      if (inData_) {
        // Takes no more than the section still lacks, because the same input may already hold the
        // next section's header.
        const qsizetype k = std::min<qsizetype>(remaining_, input.size());
        data_ += input.left(k);
        input.remove(0, k);
        remaining_ -= k;
        if (remaining_ == 0) finishSection(storage, out);
        continue;
      }
      if (input.size() < kSectionHeader) return true;
      const QByteArray header = input.left(kSectionHeader);
      input.remove(0, kSectionHeader);
      if (!onHeader(storage, header, out)) return false;
    }
    return true;
  }

  bool quiet(Printer &printer, qint64 quietMs, Output &out) override {
    const Storage &storage = printer.profile().storage;
    const UpdateFaults &faults = storage.updateFaults;
    // Quiet counts as the end only between sections and after at least one has been completed. A
    // late final status simply lengthens the wait: 500 ms of quiet plus finalLateMs = 200 answers
    // after 700 ms.
    if (inData_ || sections_ == 0 || quietMs < storage.updateEndQuietMs + faults.finalLateMs) return true;
    const QString ended = QString("update file of %1 sections ended").arg(sections_);
    if (faults.finalNever) {
      out.log << ended + ", final status withheld (fault)";
      return false;
    }
    out.reply += static_cast<char>(faults.finalStatus);
    out.log << QString("%1 -> final status %2%3")
                   .arg(ended)
                   .arg(faults.finalStatus)
                   .arg(faults.finalLateMs > 0 ? QString(", %1 ms late (fault)").arg(faults.finalLateMs) : QString());
    return false;
  }

  bool leftIdle(Printer &, const QByteArray &pending, Output &out) override {
    out.log << QString("update: %1 bytes of a section header, then silence; update mode ended").arg(pending.size());
    return false;
  }

 private:
  // The header holds the data size at 4, a type byte at 8, the name at 12 to 43 and the version at
  // 44 to 75. Its status byte is sent in either case; a status other than 0 also ends update mode.
  bool onHeader(Storage &storage, const QByteArray &header, Output &out) {
    const quint32 size = le32(header, 4);
    name_ = headerText(header, 12, 32);
    // Gives a nameless section a name from its number, so two of them in one file do not replace
    // each other.
    if (name_.isEmpty()) name_ = QString("section%1").arg(sections_);
    const QString head = QString("update section %1 header: \"%2\" version \"%3\" type %4, %5 bytes")
                             .arg(sections_)
                             .arg(name_, headerText(header, 44, 32))
                             .arg(static_cast<quint8>(header[8]))
                             .arg(size);
    int status = 0;
    QString why;
    // Checked before any data is taken, so data_ cannot grow past updateLimit. This status wins
    // over the fault below.
    if (size > storage.updateLimit) {
      status = 4;
      why = QString(" (more than the %1 bytes this printer takes)").arg(storage.updateLimit);
    } else if (storage.updateFaults.headerStatus != 0 && storage.updateFaults.headerSection == sections_) {
      status = storage.updateFaults.headerStatus;
      why = " (fault)";
    }
    out.reply += static_cast<char>(status);
    out.log << QString("%1 -> status %2%3").arg(head).arg(status).arg(why);
    if (status != 0) {
      out.log << "update mode ended";
      return false;
    }
    inData_ = true;
    remaining_ = size;
    data_.clear();
    // An empty section has no data to bring take() into its data branch, and quiet() would keep
    // waiting while inData_ is set, so it is finished here.
    if (size == 0) finishSection(storage, out);
    return true;
  }

  void finishSection(Storage &storage, Output &out) {
    out.log << QString("update section %1 \"%2\" received: %3 bytes").arg(sections_).arg(name_).arg(data_.size());
    out.log << storage.store(kUpdateKind, name_, data_);
    inData_ = false;
    // Section numbers count from 0, and headerSection is compared with the same count. Raising it
    // last keeps the log line right.
    ++sections_;
  }

  bool inData_ = false;
  qint64 remaining_ = 0;
  int sections_ = 0;
  QString name_;
  QByteArray data_;
};

// A font's delete names it without its number (V07simhei.ttf is deleted as simhei.ttf); the
// whole name is taken too.
QStringList fontsNamed(const Storage &storage, const QString &name) {
  const QStringList all = storage.names("fonts");
  // An exact match selects that font alone. Otherwise the first three characters are skipped, and
  // more than one font can match: "arial.ttf" selects both V01arial.ttf and V02arial.ttf.
  if (all.contains(name)) return {name};
  QStringList out;
  for (const QString &stored : all)
    if (stored.mid(3) == name) out << stored;
  return out;
}

// The argument counts checked here are what lets runLine and runDo read a[0] to a[2] without
// testing. A new action needs its count here first.
bool isStorageLine(const VariableLine &line) {
  const QStringList &a = line.arguments;
  if (line.keyword == "getval") return a.size() == 1 && kListedVariables.contains(a[0]);
  if (line.keyword == "setval") return a.size() == 2 && a[0] == "autoform_switch";
  if (line.keyword != "do" || a.isEmpty()) return false;
  const QString &action = a[0];
  return ((action == "download" || action == "print" || action == "delete") && a.size() == 3) ||
         (action == "userfont_download" && a.size() == 2) || (action == "dfu" && a.size() == 1);
}

void answerGetval(Printer &printer, const QString &name, Output &out) {
  const Storage &s = printer.profile().storage;
  QString value;
  if (name == "use_capacity") {
    value = QString::number(s.used());
  } else if (name == "remain_capacity") {
    value = QString::number(s.reportedRemain >= 0 ? s.reportedRemain : s.capacity - s.used());
  } else if (name == "autoform_switch") {
    value = printer.profile().variables.value(name, "off");
  } else {
    value = storageList(s, name);
  }
  // The zero byte marks the end of the reply, so an empty list is answered by that byte alone.
  // toLatin1 turns the names back into the bytes the sender used.
  out.reply += value.toLatin1() + '\0';
  out.log << QString("getval \"%1\" -> \"%2\"").arg(name, value);
}

void runDo(Printer &printer, const QStringList &a, Output &out) {
  Storage &s = printer.profile().storage;
  const QString line = "do " + quoted(a);
  const QString &action = a[0];
  if (action == "download" || action == "userfont_download") {
    const bool userFont = action == "userfont_download";
    const QString kind = userFont ? "userfont" : a[1];
    const QString name = userFont ? a[1] : a[2];
    // An unknown name or a withheld OK installs no receiver.
    if (userFont ? !kCharsets.contains(name) : !kFileKinds.contains(kind)) {
      out.log << line + QString(": unknown %1, not answered").arg(userFont ? "character set" : "kind");
    } else if (s.packetFaults.noOk) {
      out.log << line + ": transfer announced, not answered (fault)";
    } else {
      out.reply += "OK";
      out.log << line + ": transfer announced -> OK";
      using Shape = PacketReceiver::Shape;
      printer.setReceiver(std::make_unique<PacketReceiver>(userFont ? Shape::UserFont : Shape::File, kind, name));
    }
  } else if (action == "dfu") {
    out.log << line + ": update mode, waiting for the first section header";
    printer.setReceiver(std::make_unique<UpdateReceiver>());
  } else if (action == "print") {
    const StoredItem *item = s.find(a[1], a[2]);
    out.log << line + (item ? QString(": printing %1 bytes").arg(item->data.size()) : QString(": no such item"));
  } else {  // delete
    const QStringList names = a[1] == "fonts" ? fontsNamed(s, a[2]) : QStringList{a[2]};
    QStringList deleted;
    for (const QString &name : names)
      if (s.remove(a[1], name)) deleted << '"' + name + '"';
    out.log << line + (deleted.isEmpty() ? QString(": no such item") : ": deleted " + deleted.join(", "));
  }
}

void runLine(Printer &printer, const QByteArray &command, Output &out) {
  // Dereferenced without a test because matchStorageLine has parsed the line before claiming it.
  const VariableLine line = *parseVariableLine(command);
  const QStringList &a = line.arguments;
  if (line.keyword == "getval") {
    answerGetval(printer, a[0], out);
  } else if (line.keyword == "setval") {
    const bool valid = a[1] == "on" || a[1] == "off";
    if (valid) printer.profile().variables.insert(a[0], a[1]);
    out.log << QString("setval %1%2").arg(quoted(a), valid ? "" : ": refused, \"on\" or \"off\" only");
  } else {
    runDo(printer, a, out);
  }
}

Printer::Match matchStorageLine(const QByteArray &in, int *length) {
  int n = 0;
  const Printer::Match m = matchVariableLine(in, &n);
  if (m != Printer::Match::Done) return m;
  const auto line = parseVariableLine(in.left(n));
  // A complete line that is not about storage gets No here, whether its keyword, name or argument
  // count differs.
  if (!line || !isStorageLine(*line)) return Printer::Match::No;
  *length = n;
  return Printer::Match::Done;
}
}  // namespace

QString storageList(const Storage &storage, const QString &kind) {
  const QStringList names = storage.names(kind);
  // Without this, an empty "bitmaps" would read as "," and names.last() would have nothing to
  // return.
  if (names.isEmpty()) return {};
  if (kind == "fonts") return names.join(',');
  if (kind == "autoform") return names.last() + ',';
  return names.join(',') + ',';
}

void installStorageCommands(Printer &printer) { printer.addHandler({"storage", matchStorageLine, runLine}); }

bool storageProfile(const QString &name, Profile *out) {
  if (name != "memory" && name != "memory-300") return false;
  Profile p;
  // Fills the whole profile, so the name, resolution and items are set after it. *out is written
  // at the end and stays as it was for an unknown name.
  variableProfile("zqa", &p);
  p.name = name;
  p.variables.insert("dpi", name == "memory" ? "203" : "300");
  p.variables.insert("autoform_switch", "off");
  QByteArray font(3000, '\0');
  // The bytes run 1, 8, 15 and so on, cut to 8 bits; as 7 is odd, they pass through all 256 values
  // before repeating.
  for (int i = 0; i < font.size(); ++i) font[i] = static_cast<char>(i * 7 + 1);
  p.storage.items["fonts"] = {{"V01arial.ttf", font}};
  p.storage.items["bitmaps"] = {{"logo.bmp", QByteArray("BM") + QByteArray(200, '\x55')}};
  p.storage.items["labels"] = {{"price.zpl.prn", "^XA^FO50,50^A0N,40,40^FDPrice^FS^XZ\r\n"}};
  p.storage.items["autoform"] = {{"auto.zpl.prn", "^XA^FO20,20^A0N,30,30^FDAuto^FS^XZ\r\n"}};
  *out = p;
  return true;
}

// Must list the same names that storageProfile accepts.
QStringList storageProfileNames() { return {"memory", "memory-300"}; }

}  // namespace labelsim
