#pragma once
// Our printer I/O layer: one device object per library kind, created for a model name, over
// the transport that the port string chooses. Results: 0 success, 5 already open, negative
// codes for failures (see link_codes.h and docs/wire-formats.md).
#include <QString>
#include <cstdint>
#include <chrono>
#include <memory>
#include <optional>

enum class SdkKind { Tspl, Esc, Cpcl };

// Bytes that came when no reply was being read. Replies without a frame carry no request id, so
// such bytes are the only sign that a reply belongs elsewhere: bytes before a request prove the
// reply read before them cut or late, bytes after a reply's end (or found by the quiet check
// that ends an exchange) prove the same of that reply.
struct StrayBytes {
  int beforeRequest = 0;
  int afterReply = 0;
  bool replyBroken = false;  // the line failed or closed in the middle of the last reply
};

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  virtual int open(const QString &portString) = 0;
  virtual int close() = 0;
  virtual int write(const uint8_t *data, int count) = 0;
  // Up to `capacity` bytes; *received is never larger than capacity.
  virtual int read(uint8_t *buffer, int capacity, int *received) = 0;
  // One reply, up to and including `endByte` or `capacity` bytes.
  virtual int readUntil(uint8_t *buffer, int capacity, uint8_t endByte, int *received) = 0;
  // Serial number as ASCII text at the start of the 32-byte buffer.
  virtual int getSerial(uint8_t *buffer32) = 0;
  virtual int selfTest() = 0;

  // Replies without a frame (see portio::StrayBytes). A device without a line of its own sees
  // no stray bytes.
  // The caller found the last reply cut, or gave up on it: let the line go quiet before the next request.
  virtual void markReplyCut() {}
  // After the last request of an exchange: a short wait for bytes that follow the last reply.
  virtual void quietCheck() {}
  // The stray bytes seen since the last call.
  virtual StrayBytes takeStrayBytes() { return {}; }
  // False when the line was still talking as the last request went out.
  virtual bool quietBeforeLastRequest() const { return true; }
  // How long a read of `count` bytes may take on this line.
  virtual int replyDeadlineMs(int /*count*/) const { return 0; }
};

// Every byte a line sends or receives, for a technician's trace (labelctl --trace). `line`
// names the line ("127.0.0.1:9100", "/dev/ttyUSB0"). Called on the thread that does the I/O.
class ByteTrace {
 public:
  virtual ~ByteTrace() = default;
  virtual void bytes(const QString &line, bool sent, const uint8_t *data, int count) = 0;
};

// The limits of one command line: no wait of the link lasts past `deadline` (a host name is
// resolved within it too), and every byte goes to `trace` as well.
struct CommandLimits {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::shared_ptr<ByteTrace> trace;
};

class DeviceFactory {
 public:
  virtual ~DeviceFactory() = default;
  // For the devices created from now on. A factory without real lines ignores them.
  virtual void setCommandLimits(const CommandLimits &) {}
  // 0 and a device on success, a negative code otherwise.
  virtual int create(SdkKind kind, const QString &model, std::unique_ptr<PrinterDevice> *out) = 0;
};
