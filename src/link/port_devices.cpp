#include "link/port_devices.h"

#include "link/link_codes.h"
#include "link/transport.h"

#include <algorithm>
#include <cstring>

namespace {

// One implementation for the three library kinds; the serial-number query and the self-test
// belong to the TSPL object only.
class PortDevice : public PrinterDevice {
 public:
  PortDevice(SdkKind kind, const portio::LinkSettings &settings) : kind_(kind), transport_(settings) {}

  int open(const QString &portString) override {
    if (transport_.isOpen()) return portio::kAlreadyOpen;
    const portio::PortSpec parsed = portio::parsePortString(portString);
    if (parsed.kind == portio::PortSpec::Invalid) return portio::kBadPortString;
    return transport_.open(parsed);
  }
  int close() override {
    transport_.close();
    return portio::kOk;
  }
  int write(const uint8_t *data, int count) override { return transport_.write(data, count); }
  int read(uint8_t *buffer, int capacity, int *received) override {
    return transport_.read(buffer, capacity, received);
  }
  int readUntil(uint8_t *buffer, int capacity, uint8_t endByte, int *received) override {
    return transport_.readUntil(buffer, capacity, endByte, received);
  }

  void markReplyCut() override { transport_.markReplyCut(); }
  void quietCheck() override { transport_.quietCheck(); }
  StrayBytes takeStrayBytes() override { return transport_.takeStrayBytes(); }
  bool quietBeforeLastRequest() const override { return transport_.quietBeforeLastRequest(); }
  int replyDeadlineMs(int count) const override { return transport_.replyDeadlineMs(count); }

  int getSerial(uint8_t *buffer32) override {
    if (!buffer32) return portio::kBadArgument;
    std::memset(buffer32, 0, 32);
    QByteArray line;
    const int r = query(portio::kSerialCommand, &line);
    if (r != portio::kOk) return r;
    // Text at the start of the buffer, always NUL-terminated.
    const int n = std::min<int>(31, static_cast<int>(line.size()));
    std::memcpy(buffer32, line.constData(), static_cast<size_t>(n));
    return portio::kOk;
  }

  // A printer answers nothing to its self-test command: the write's result is the result.
  int selfTest() override {
    if (kind_ != SdkKind::Tspl) return portio::kUnsupported;
    if (!transport_.isOpen()) return portio::kNotOpen;
    return transport_.write(reinterpret_cast<const uint8_t *>(portio::kSelfTestCommand),
                            static_cast<int>(std::strlen(portio::kSelfTestCommand)));
  }

 private:
  // Sends a command line and reads one answer line (up to LF), without its CR LF.
  int query(const char *command, QByteArray *line) {
    if (kind_ != SdkKind::Tspl) return portio::kUnsupported;
    if (!transport_.isOpen()) return portio::kNotOpen;
    const int w = transport_.write(reinterpret_cast<const uint8_t *>(command), static_cast<int>(std::strlen(command)));
    if (w != portio::kOk) return w;
    uint8_t reply[64];
    int got = 0;
    const int r = transport_.readUntil(reply, static_cast<int>(sizeof reply), '\n', &got);
    if (r != portio::kOk) return r;
    if (got == 0 || reply[got - 1] != '\n') return portio::kBadReply;  // longer than any answer of ours
    *line = QByteArray(reinterpret_cast<const char *>(reply), got - 1);
    if (line->endsWith('\r')) line->chop(1);
    return portio::kOk;
  }

  SdkKind kind_;
  portio::Transport transport_;
};

}  // namespace

int PortDeviceFactory::create(SdkKind kind, const QString &, std::unique_ptr<PrinterDevice> *out) {
  *out = std::make_unique<PortDevice>(kind, settings_);
  return portio::kOk;
}

void PortDeviceFactory::setReadTimeoutMs(int ms) { settings_.readTimeoutMs = std::clamp(ms, 0, portio::kMaxReadTimeoutMs); }
