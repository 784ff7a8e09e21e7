#pragma once
// A scripted printer link for the transfer loops: records every call in order and answers
// acknowledgement and status reads from a script, without real waits.
#include "storage/transfer_loops.h"

#include "support/fakes.h"

#include <QStringList>
#include <deque>
#include <functional>

namespace storagetest {

// The file bytes 0, 1, 2, ... wrapping at 251, so neighbouring packets differ.
inline QByteArray FileOf(int size) {
  QByteArray f(size, '\0');
  for (int i = 0; i < size; ++i) f[i] = static_cast<char>(i % 251);
  return f;
}
inline int ByteAt(const QByteArray &b, int i) { return static_cast<uchar>(b.at(i)); }
inline int Le16At(const QByteArray &b, int i) { return ByteAt(b, i) | ByteAt(b, i + 1) << 8; }
inline int SumOf(const QByteArray &b, int count) {
  int s = 0;
  for (int i = 0; i < count; ++i) s += ByteAt(b, i);
  return s & 0xFFFF;
}
// A correct acknowledgement of `packet` carrying `status`.
inline QByteArray AckFor(const QByteArray &packet, int status = 0) {
  QByteArray a = packet.left(8);
  a += static_cast<char>(status & 0xFF);
  a += static_cast<char>(status >> 8);
  const int s = SumOf(a, 10);
  a += static_cast<char>(s & 0xFF);
  a += static_cast<char>(s >> 8);
  return a;
}

struct Reply {
  int result = 0;
  QByteArray bytes;
};

class FakePacketLink : public storage::PacketLink {
 public:
  // Answer of the n-th readRepeated (from 0), given the last bytes written; by default a correct
  // acknowledgement of a packet, or status 0 for an update header.
  std::function<Reply(int n, const QByteArray &lastWrite)> onReadRepeated = [](int, const QByteArray &last) {
    return last.size() == 1036 ? Reply{0, AckFor(last)} : Reply{0, QByteArray(1, '\0')};
  };
  // Answers of successive single reads; nothing (result 0) once used up.
  std::deque<Reply> reads;
  // Results of successive writes; 0 once used up.
  std::deque<int> writeResults;
  // Cancelled once this many writes have been made (-1: never).
  int cancelAfterWrites = -1;

  int write(const QByteArray &bytes) override {
    writes << bytes;
    log << QStringLiteral("write %1").arg(bytes.size());
    if (writeResults.empty()) return 0;
    const int r = writeResults.front();
    writeResults.pop_front();
    return r;
  }
  int readRepeated(int count, int pauseMs, int tries, QByteArray *out) override {
    log << QStringLiteral("readRepeated %1/%2/%3").arg(count).arg(pauseMs).arg(tries);
    const Reply r = onReadRepeated(readRepeatedCalls++, writes.isEmpty() ? QByteArray() : writes.last());
    *out = r.bytes.left(count);
    return r.result;
  }
  int read(int count, QByteArray *out) override {
    log << QStringLiteral("read %1").arg(count);
    Reply r;
    if (!reads.empty()) {
      r = reads.front();
      reads.pop_front();
    }
    *out = r.bytes.left(count);
    return r.result;
  }
  void sleep(int ms) override {
    log << QStringLiteral("sleep %1").arg(ms);
    waits << ms;
  }
  bool cancelled() override { return cancelAfterWrites >= 0 && writes.size() >= cancelAfterWrites; }

  QStringList log;
  QList<QByteArray> writes;
  QList<int> waits;
  int readRepeatedCalls = 0;
};

}  // namespace storagetest
