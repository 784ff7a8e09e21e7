/*
 * Builds the numbered packets of a file transfer and judges the printer's replies. Both packet
 * builders share one framing step and differ in the padding and in how much the sum covers; the
 * caller sends each packet and passes it with its acknowledgement to CheckAck, whose verdict
 * AckErrorKey turns into a message key. No state is kept between calls.
 */
#include "printer/packet_transfer.h"

#include "printer/param_block.h"

#include <algorithm>
#include <cstring>

namespace storage {
namespace {

uint8_t *bytesOf(QByteArray &a) { return reinterpret_cast<uint8_t *>(a.data()); }
const uint8_t *bytesOf(const QByteArray &a) { return reinterpret_cast<const uint8_t *>(a.constData()); }

void putLe16(uint8_t *at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v & 0xFF);
  at[1] = static_cast<uint8_t>(v >> 8);
}

void putLe32(uint8_t *at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// File bytes packet `index` carries: what is left from index × 1024, at most 1024.
int bytesInPacket(const QByteArray &file, qint64 index) {
  // A negative index would otherwise clamp to 1024 bytes and make the copy read before the start
  // of the file.
  if (index < 0) return 0;
  const qint64 from = index * kPacketDataSize;
  return static_cast<int>(std::clamp<qint64>(file.size() - from, 0, kPacketDataSize));
}

// Header, data area filled with `fill`, then the n file bytes at 10.
QByteArray framedPacket(const QByteArray &file, qint64 index, char fill, int *n) {
  QByteArray packet(kPacketSize, fill);
  uint8_t *p = bytesOf(packet);
  std::memcpy(p, kPacketStart.constData(), 4);
  putLe32(p + 4, static_cast<uint32_t>(index));
  *n = bytesInPacket(file, index);
  putLe16(p + 8, static_cast<uint16_t>(*n));
  if (*n > 0) std::memcpy(p + kPacketHeaderSize, file.constData() + index * kPacketDataSize, static_cast<size_t>(*n));
  return packet;
}

}  // namespace

qint64 PacketCount(qint64 fileSize) { return fileSize <= 0 ? 0 : fileSize / kPacketDataSize + 1; }

QByteArray BuildDataPacket(const QByteArray &file, qint64 index) {
  int n = 0;
  QByteArray packet = framedPacket(file, index, '\0', &n);
  uint8_t *p = bytesOf(packet);
  // The zero padding adds nothing, so this equals the sum over all 1034 bytes before it.
  putLe16(p + kPacketChecksumAt, Checksum16(p, kPacketHeaderSize + n));
  return packet;
}

QByteArray BuildUserFontPacket(const QByteArray &file, qint64 index) {
  int n = 0;
  QByteArray packet = framedPacket(file, index, '\xFF', &n);
  uint8_t *p = bytesOf(packet);
  // Here the padding counts: 1024 bytes of FF alone add 261120, which is 0xFC00 in 16 bits.
  putLe16(p + kPacketChecksumAt, Checksum16(p, kPacketChecksumAt));
  return packet;
}

AckVerdict CheckAck(const QByteArray &packet, const QByteArray &ack, int readResult) {
  if (ack.size() != kAckSize) return AckVerdict::WrongLength;
  // The size test keeps memcmp from reading past a short packet.
  if (packet.size() < kAckCompared || std::memcmp(packet.constData(), ack.constData(), kAckCompared) != 0)
    return AckVerdict::ForeignPacket;
  if (readResult != 0) return AckVerdict::Accepted;
  const uint8_t *a = bytesOf(ack);
  if (a[8] != 0 || a[9] != 0) return AckVerdict::Refused;
  // For packet 0 the start bytes add up to 782 (0x030E), so bytes 10 and 11 must be 0E 03.
  const uint16_t sum = Checksum16(a, 10);
  if (a[10] != (sum & 0xFF) || a[11] != (sum >> 8)) return AckVerdict::BadChecksum;
  return AckVerdict::Accepted;
}

QString AckErrorKey(AckVerdict verdict, const QString &ioErrorKey) {
  switch (verdict) {
    case AckVerdict::Accepted:
      return {};
    case AckVerdict::BadChecksum:
      return kErrCheckSum;
    default:
      return ioErrorKey;
  }
}

bool IsStartReplyOk(const QByteArray &reply) { return reply == QByteArrayLiteral("OK"); }

}  // namespace storage
