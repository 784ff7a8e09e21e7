#pragma once
// Our printer I/O layer: one device object per library kind, created for a model name, over
// the transport that the port string chooses. Results: 0 success, 5 already open, negative
// codes for failures (see link_codes.h and docs/wire-formats.md).
#include <QString>
#include <cstdint>
#include <memory>

enum class SdkKind { Tspl, Esc, Cpcl };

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
};

class DeviceFactory {
 public:
  virtual ~DeviceFactory() = default;
  // 0 and a device on success, a negative code otherwise.
  virtual int create(SdkKind kind, const QString &model, std::unique_ptr<PrinterDevice> *out) = 0;
};
