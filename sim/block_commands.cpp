/*
 * Simulates the parameter block of a label printer: 256 bytes of settings that a host reads and
 * writes as a whole. The block functions lay out one example block per layout, byte by byte, then
 * seal it with a mark and a sum; the profile functions place such a block in a Profile. The
 * installed handlers share that block through the printer's profile, so a write that passes the
 * sum check decides what the next read sends. Sealing and checking use the same sum, which keeps
 * both directions in agreement.
 */
#include "block_commands.h"

namespace labelsim {

namespace {
constexpr int kBlockSize = 256;
// The sum takes bytes 254 and 255, low byte first, and covers only the bytes before it.
constexpr int kSumAt = 254;

// Keeps the low eight bits, so -5 is stored as 0xFB. The block must already reach past the offset.
void put(QByteArray &b, int at, int value) { b[at] = static_cast<char>(value & 0xFF); }
// Low byte first: 2400 (0x0960) is stored as 0x60, 0x09.
void putU16(QByteArray &b, int at, int value) {
  put(b, at, value);
  put(b, at + 1, value >> 8);
}
// Writes the whole field: "1234" in a field of 6 gets two zero bytes, longer text is cut, and text
// that fills the field has no closing zero.
void putText(QByteArray &b, int at, int size, const QByteArray &text) {
  for (int i = 0; i < size; ++i) put(b, at + i, i < text.size() ? text[i] : 0);
}

bool speaksText(const Printer &p) { return p.profile().commandSets.contains("TSPL", Qt::CaseInsensitive); }
// Any set other than TSPL counts, so a printer with both kinds answers both request families, and
// one with no sets answers neither.
bool speaksBinary(const Printer &p) {
  for (const QString &set : p.profile().commandSets)
    if (set.compare("TSPL", Qt::CaseInsensitive) != 0) return true;
  return false;
}

// A request followed by exactly 256 block bytes.
Printer::Matcher requestWithBlock(const QByteArray &request) {
  // The block is taken by count, not by content, so line ends and zero bytes inside it do not end
  // the command. For "ZZZCW " the whole is 6 + 256 = 262 bytes.
  return [request](const QByteArray &in, int *length) {
    const int whole = static_cast<int>(request.size()) + kBlockSize;
    // "ZZ" may still grow into "ZZZCW " and is Partial; "ZX" cannot and is No.
    if (in.size() < request.size()) return request.startsWith(in) ? Printer::Match::Partial : Printer::Match::No;
    if (!in.startsWith(request)) return Printer::Match::No;
    if (in.size() < whole) return Printer::Match::Partial;
    *length = whole;
    return Printer::Match::Done;
  };
}

void addRead(Printer &printer, const QString &name, const QByteArray &request, bool textSet) {
  printer.addExact(name, request, [name, textSet](Printer &p, const QByteArray &, Output &out) {
    // Checked on each request rather than at installation, so the handler follows the profile's
    // present command sets. A refused request gets a log line but no reply.
    if (textSet ? !speaksText(p) : !speaksBinary(p)) {
      out.log << name + ": not in this printer's command set, ignored";
      return;
    }
    const QByteArray &block = p.profile().paramBlock;
    // Sent as it is, with no check of size or sum, so a deliberately damaged block reaches the
    // host unchanged.
    out.reply += block;
    out.log << QString("%1: parameter block sent (%2 bytes)").arg(name).arg(block.size());
  });
}

void addWrite(Printer &printer, const QString &name, const QByteArray &request, bool textSet) {
  printer.addHandler({name, requestWithBlock(request), [name, request, textSet](Printer &p, const QByteArray &cmd,
                                                                                 Output &out) {
                        if (textSet ? !speaksText(p) : !speaksBinary(p)) {
                          out.log << name + ": not in this printer's command set, ignored";
                          return;
                        }
                        // Reading bytes 254 and 255 below relies on the command being the full
                        // match, which leaves exactly 256 bytes here.
                        const QByteArray block = cmd.mid(request.size());
                        const quint16 sum = blockSum(block);
                        // The casts keep a byte of 0x80 or more from turning negative and filling
                        // the upper bits: 0xC2, 0x07 gives 0x07C2.
                        const quint16 sent = static_cast<quint8>(block[kSumAt]) |
                                             (static_cast<quint8>(block[kSumAt + 1]) << 8);
                        // On a mismatch the earlier block stays in place and the host gets no
                        // reply; only the log tells of it.
                        if (sum != sent) {
                          out.log << QString("%1: parameter block refused, sum %2 sent, %3 computed")
                                         .arg(name)
                                         .arg(sent)
                                         .arg(sum);
                          return;
                        }
                        p.profile().paramBlock = block;
                        out.log << QString("%1: parameter block stored (mark %2, sum %3)")
                                       .arg(name)
                                       .arg(static_cast<quint8>(block[0]))
                                       .arg(sum);
                      }});
}
}  // namespace

// Adds the bytes as unsigned values. The highest possible sum is 254 * 255 = 64770, so 16 bits
// hold it. A shorter block is summed as far as it goes.
quint16 blockSum(const QByteArray &block) {
  quint16 sum = 0;
  for (int i = 0; i < kSumAt && i < block.size(); ++i) sum = static_cast<quint16>(sum + static_cast<quint8>(block[i]));
  return sum;
}

// Must be the last step after all fields are written, since any later change makes the sum stale.
// The mark goes in before summing because byte 0 is part of the sum.
void sealBlock(QByteArray &block) {
  if (block.size() < kBlockSize) block.append(QByteArray(kBlockSize - block.size(), '\0'));
  block[0] = 'x';
  putU16(block, kSumAt, blockSum(block));
}

QByteArray m73Block() {
  QByteArray b(kBlockSize, '\0');
  // Starts behind the last named field (byte 135), so it overwrites none of them; byte 140 becomes
  // 980 & 0xFF = 0xD4.
  for (int i = 140; i < 254; ++i) put(b, i, i * 7);  // settings of the firmware that no form shows
  put(b, 1, 0x11);
  put(b, 2, 0x22);
  put(b, 4, 0);                     // 9600 baud
  putText(b, 10, 9, "LabelBT01");
  putText(b, 20, 6, "1234");
  put(b, 34, 8);                    // density
  put(b, 55, 16);                   // code page WPC1252
  put(b, 56, 0);                    // character set U.S.A.
  put(b, 58, 1);                    // label paper
  putU16(b, 68, 25 * 8);            // black-mark length
  putU16(b, 70, 300 * 8);           // label length
  put(b, 76, 0);                    // direct thermal
  put(b, 83, 1);                    // label positioning at power-on
  put(b, 84, 0);                    // fixed address
  const int ip[] = {192, 168, 0, 33}, mask[] = {255, 255, 255, 0}, gw[] = {192, 168, 0, 1};
  for (int i = 0; i < 4; ++i) {
    put(b, 88 + i, ip[i]);
    put(b, 92 + i, mask[i]);
    put(b, 96 + i, gw[i]);
  }
  put(b, 100, 1);                   // reprint after an error
  put(b, 101, 0);                   // small labels off
  put(b, 105, 0);                   // no parity
  put(b, 107, 0);                   // one stop bit
  put(b, 113, 1);                   // reprint notice
  put(b, 114, 30);                  // anti-stick after 30 minutes
  // The pair 0xFB, 0xFF reads as the 16-bit value 0xFFFB, which is -5.
  put(b, 130, -5);                  // heat adjustment -5: value byte, then sign byte
  put(b, 131, 0xFF);
  put(b, 132, 4);                   // speed
  putU16(b, 134, 10 * 8);           // minimum label length
  sealBlock(b);
  return b;
}

// Expects a sealed block and does not seal it again. WrongMark therefore also leaves the stored
// sum 120 (the 'x') above the computed one, while WrongChecksum touches only the high sum byte,
// which the XOR is certain to change.
QByteArray makeBlockFault(QByteArray block, BlockFault fault) {
  switch (fault) {
    case BlockFault::None: break;
    case BlockFault::Short: block.truncate(100); break;
    case BlockFault::WrongMark: block[0] = 0; break;
    case BlockFault::WrongChecksum: block[kSumAt + 1] = static_cast<char>(block[kSumAt + 1] ^ 0x5A); break;
  }
  return block;
}

Profile m73BlockProfile(const QString &commandSet, BlockFault fault) {
  Profile p;
  // Comes first so that the name and block set below stand, whatever it fills in. A TSPL profile
  // starts from the defaults of Profile.
  if (commandSet.compare("TSPL", Qt::CaseInsensitive) != 0) builtinProfile("esc", &p);
  p.name = "m73-" + commandSet.toLower();
  p.paramBlock = makeBlockFault(m73Block(), fault);
  return p;
}

namespace {
// Gives unnamed bytes a recognisable value, so a host that fails to preserve them shows up. Call
// it before setting fields, which overwrite the pattern; byte 0 and the sum are left to sealBlock.
// With seed 13, byte 20 is 263 & 0xFF = 7.
QByteArray patterned(int seed) {
  QByteArray b(kBlockSize, '\0');
  for (int i = 1; i < 254; ++i) put(b, i, i * seed + 3);  // what the firmware keeps where no form looks
  return b;
}
void putIp(QByteArray &b, int at, int a, int c, int d, int e) {
  put(b, at, a);
  put(b, at + 1, c);
  put(b, at + 2, d);
  put(b, at + 3, e);
}
}  // namespace

// Offsets belong to the layout and cannot be carried over: speed is byte 92 here, 132 in m73Block,
// 126 in keshBlock and 78 in j58Block.
QByteArray bvmBlock() {
  QByteArray b = patterned(13);
  put(b, 4, 1);                     // 19200 baud
  put(b, 34, 6);                    // density
  put(b, 55, 16);                   // code page WPC1252
  put(b, 56, 4);                    // character set Denmark I
  put(b, 58, 1);                    // label paper, as the judging mode implies
  put(b, 59, 1);                    // judged as label
  put(b, 61, 1);                    // TSC commands
  putU16(b, 62, 1986);              // 1.6 V between labels
  putU16(b, 64, 10 * 8);            // minimum label length
  put(b, 66, 40);                   // valley threshold
  putU16(b, 68, 25 * 8);            // black-mark length
  putU16(b, 70, 300 * 8);           // label length
  put(b, 82, 1);                    // label positioning at power-on
  put(b, 90, -10);                  // heat adjustment -10
  put(b, 91, 0xFF);
  put(b, 92, 3);                    // speed
  sealBlock(b);
  return b;
}

QByteArray keshBlock() {
  QByteArray b = patterned(29);
  put(b, 34, 3);                    // density
  put(b, 55, 17);                   // code page PC866
  put(b, 58, 2);                    // black-mark paper
  put(b, 59, 3);                    // judged as black mark
  putU16(b, 70, 150 * 8);           // label length
  put(b, 76, 1);                    // thermal transfer
  put(b, 83, 1);                    // label positioning at power-on
  put(b, 84, 0);                    // fixed address
  putIp(b, 88, 192, 168, 1, 50);
  putIp(b, 92, 255, 255, 255, 0);
  putIp(b, 96, 192, 168, 1, 1);
  put(b, 100, 1);                   // reprint after an error
  put(b, 101, 0);                   // small labels off
  put(b, 104, 20);                  // anti-stick after 20 minutes
  put(b, 126, 4);                   // speed
  put(b, 128, 10);                  // heat adjustment +10
  // The zero must be written: the pattern left 0xA0 here (129 * 29 + 3 = 3744), which would spoil
  // the +10.
  put(b, 129, 0);
  sealBlock(b);
  return b;
}

QByteArray j58Block() {
  QByteArray b = patterned(41);
  put(b, 8, 12);                    // stop position
  put(b, 12, 3);                    // horizontal start
  put(b, 14, 7);                    // vertical start
  put(b, 52, 4);                    // 115200 baud
  put(b, 57, 2);                    // density
  put(b, 58, 2);                    // code page PC850
  put(b, 60, 1);                    // paper detect mode
  put(b, 68, 2);                    // buzzer
  put(b, 69, 1);                    // backlight
  put(b, 76, 1);                    // reprint after an error
  put(b, 78, 3);                    // speed
  put(b, 79, 1);                    // centre sensor
  put(b, 80, 0);                    // no reprint notice
  put(b, 81, 1);                    // power protection
  put(b, 82, 15);                   // anti-stick after 15 minutes
  put(b, 84, -5);                   // heat adjustment -5
  put(b, 85, 0xFF);
  sealBlock(b);
  return b;
}

// The explicit length keeps the zero bytes, at which a plain string literal would end. The values
// form two pairs around a limit: 0.9.7 and 1.0.0, then 1.2.9 and 1.3.0.
QByteArray firmwareBytes(Firmware firmware) {
  switch (firmware) {
    case Firmware::Below100: return QByteArray("\x00\x09\x07", 3);
    case Firmware::At100: return QByteArray("\x01\x00\x00", 3);
    case Firmware::Below1030: return QByteArray("\x01\x02\x09", 3);
    case Firmware::At1030: return QByteArray("\x01\x03\x00", 3);
  }
  return {};
}

// The firmware changes only the version bytes; the block depends on the layout alone.
Profile layoutBlockProfile(const QString &layout, const QString &commandSet, Firmware firmware) {
  Profile p;
  if (commandSet.compare("TSPL", Qt::CaseInsensitive) != 0) builtinProfile("esc", &p);
  p.name = layout.toLower() + "-" + commandSet.toLower();
  // Case does not matter, and any name other than these two gets the J58 block.
  if (layout.compare("BVM", Qt::CaseInsensitive) == 0) p.paramBlock = bvmBlock();
  else if (layout.compare("Kesh", Qt::CaseInsensitive) == 0) p.paramBlock = keshBlock();
  else p.paramBlock = j58Block();
  p.version = firmwareBytes(firmware);
  return p;
}

void installBlockCommands(Printer &printer) {
  addRead(printer, "ZZZCR", QByteArray("ZZZCR\n"), true);
  addWrite(printer, "ZZZCW", QByteArray("ZZZCW "), true);
  // The literal is split because "\x12b" would be read as one longer hex escape.
  addRead(printer, "DC2 b", QByteArray("\x12" "b", 2), false);
  addWrite(printer, "DC2 c", QByteArray("\x12" "c", 2), false);
}

}  // namespace labelsim
