/*
 * Drives up to three device objects, one each for TSPL, ESC and CPCL, and closes the other two
 * before one opens its port. Around the TSPL calls it also judges replies: a read gives its reply
 * a number and leaves it waiting, and the next request or quiet check collects the stray bytes the
 * device counted and marks that number doubtful if there were any. Callers then ask by number
 * whether a reply still stands.
 */
#include "link/session.h"

#include "base/clock.h"

#include <algorithm>
#include <cstring>
#include <vector>

Session::Session(DeviceFactory &factory, Clock &clock) : factory_(factory), clock_(clock) {}

Session::~Session() = default;

int Session::create(SdkKind kind, const QString &model, std::unique_ptr<PrinterDevice> *slot) {
  if (*slot) (*slot)->close();
  slot->reset();
  return factory_.create(kind, model, slot);
}

PrinterDevice *Session::tspl() {
  // The flag is cleared before the attempt, so one PrinterDestroy allows one re-creation; if that
  // leaves the slot empty, later calls get null until PrinterCreate succeeds.
  if (!tspl_ && recreateOnDemand_) {
    recreateOnDemand_ = false;
    create(SdkKind::Tspl, model_.isEmpty() ? QStringLiteral("NB10") : model_, &tspl_);
  }
  return tspl_.get();
}

int Session::PrinterCreate(const QString &model) {
  recreateOnDemand_ = false;
  held_ = false;  // a held port belonged to the object being replaced, which closes it
  model_ = model;
  return create(SdkKind::Tspl, model, &tspl_);
}

int Session::PrinterDestroy() {
  replyWaiting_ = false;
  if (tspl_) {
    tspl_->close();
    tspl_.reset();
    recreateOnDemand_ = true;
  }
  held_ = false;
  return 0;
}

// The three objects may reach the same device, which opens only once at a time: an object about
// to open first closes what the others left open (they are never used at the same time).
void Session::closeOthers(PrinterDevice *opening) {
  for (auto *slot : {&tspl_, &esc_, &cpcl_})
    if (*slot && slot->get() != opening) (*slot)->close();
  // A hold concerns the TSPL port only, so it ends when another object takes over; a later
  // PortRelease then does nothing.
  if (opening != tspl_.get()) held_ = false;
}

int Session::PortOpen(const QString &portString) {
  PrinterDevice *dev = tspl();
  if (!dev) return kNoObject;
  closeOthers(dev);
  int r = dev->open(portString);
  // A port still open from before is closed and tried once more, so the new port string takes
  // effect. A second 5 goes back to the caller.
  if (r == kAlreadyOpen) {
    dev->close();
    r = dev->open(portString);
  }
  return r;
}

int Session::PortClose() {
  PrinterDevice *dev = tspl();
  // From here the last reply can no longer be found doubtful, so an exchange that needs it
  // confirmed calls PortQuietCheck before closing.
  replyWaiting_ = false;
  return dev ? dev->close() : kNoObject;
}

// Called after the write, because the device looks for leftover bytes as it starts sending. If
// reply 4 is waiting and the write first drains 3 bytes, reply 4 becomes doubtful; with no reply
// waiting, the counts are dropped.
void Session::noteRequest(PrinterDevice *dev) {
  const StrayBytes stray = dev->takeStrayBytes();
  // Bytes found before this request came after the reply read last: it was cut or late.
  if (replyWaiting_ && (stray.beforeRequest > 0 || stray.afterReply > 0 || stray.replyBroken)) doubtful_.insert(lastReply_);
  replyWaiting_ = false;
}

// Numbers start at 1, which leaves 0 for "no reply yet". A read that fails takes a number too and
// is not doubtful for that alone, so callers must also check the result and the byte count.
void Session::beginReply(PrinterDevice *dev) {
  ++lastReply_;
  replyWaiting_ = true;
  // The line was still talking when the request went out: what answers may be another reply's rest.
  if (!dev->quietBeforeLastRequest()) doubtful_.insert(lastReply_);
}

// Leaves replyWaiting_ set: the same reply can still become doubtful through bytes found at the
// next request or quiet check.
void Session::endReply(PrinterDevice *dev) {
  const StrayBytes stray = dev->takeStrayBytes();
  if (stray.afterReply > 0 || stray.replyBroken) doubtful_.insert(lastReply_);
}

int Session::PortWrite(const uint8_t *data, int count) {
  PrinterDevice *dev = tspl();
  if (!dev) return kNoObject;
  const int r = dev->write(data, count);
  noteRequest(dev);
  return r;
}

int Session::PortRead(uint8_t *buffer, int capacity, int *received) {
  *received = 0;
  PrinterDevice *dev = tspl();
  if (!dev) return kNoObject;
  beginReply(dev);
  const int r = dev->read(buffer, capacity, received);
  endReply(dev);
  return r;
}

void Session::PortReplyCut() {
  // Uses tspl_ directly, so giving up a reply does not re-create a destroyed object.
  if (tspl_) tspl_->markReplyCut();
}

void Session::PortQuietCheck() {
  PrinterDevice *dev = tspl();
  if (!dev || !replyWaiting_) return;
  dev->quietCheck();
  endReply(dev);
  replyWaiting_ = false;
}

bool Session::portLineQuiet() const { return !tspl_ || tspl_->quietBeforeLastRequest(); }

int Session::PortReplyDeadlineMs(int count) const { return tspl_ ? tspl_->replyDeadlineMs(count) : 0; }

// Gathers up to `wanted` bytes, pausing after each short read: with 8 wanted, reads of 3, 0 and 5
// bytes finish on the third try after two pauses. The result is that of the last read alone, and 0
// can come with too few bytes, so callers compare *received with `wanted`.
int Session::readRepeated(PrinterDevice *dev, uint8_t *buffer, int wanted, int *received, int pauseMs, int tries,
                          const std::atomic<bool> *cancel) {
  *received = 0;
  if (!dev) return kNoObject;
  int total = 0;
  int result = 0;
  // The minimum of 1 keeps a negative `wanted` from becoming a huge size_t.
  std::vector<uint8_t> scratch(static_cast<size_t>(std::max(wanted, 1)));
  for (int i = 0; i < tries && total < wanted && !(cancel && cancel->load()); ++i) {
    int got = 0;
    result = dev->read(scratch.data(), wanted - total, &got);
    got = std::clamp(got, 0, wanted - total);
    std::memcpy(buffer + total, scratch.data(), static_cast<size_t>(got));
    total += got;
    if (total == wanted) break;
    if (cancel) clock_.sleep(pauseMs, *cancel);
    else clock_.sleep(pauseMs);
  }
  *received = total;
  return result;
}

int Session::PortReadRepeated(uint8_t *buffer, int wanted, int *received, int pauseMs, int tries,
                              const std::atomic<bool> *cancel) {
  PrinterDevice *dev = tspl();
  if (!dev) return readRepeated(dev, buffer, wanted, received, pauseMs, tries, cancel);
  beginReply(dev);
  const int r = readRepeated(dev, buffer, wanted, received, pauseMs, tries, cancel);
  // Stopped by a cancel with bytes missing: the rest may still come.
  if (*received < wanted && cancel && cancel->load()) dev->markReplyCut();
  endReply(dev);
  return r;
}

int Session::PortReadUntilEnd(uint8_t *buffer, int capacity, uint8_t endByte, int *received) {
  *received = 0;
  PrinterDevice *dev = tspl();
  if (!dev) return kNoObject;
  beginReply(dev);
  const int r = dev->readUntil(buffer, capacity, endByte, received);
  endReply(dev);
  return r;
}

int Session::PrinterSelfTest() {
  PrinterDevice *dev = tspl();
  return dev ? dev->selfTest() : kNoObject;
}

int Session::PrinterGetSerial(uint8_t *buffer32) {
  PrinterDevice *dev = tspl();
  if (!dev) return kNoObject;
  // One request and its reply in a single call: what was found before the request belongs to the
  // reply before it, what followed this reply to this one.
  const bool earlierWaiting = replyWaiting_;
  const ReplyId earlier = lastReply_;
  const int r = dev->getSerial(buffer32);
  const StrayBytes stray = dev->takeStrayBytes();
  if (earlierWaiting && stray.beforeRequest > 0) doubtful_.insert(earlier);
  // Comes after getSerial, since the quiet-line test inside must refer to the request getSerial
  // has just sent; `earlier` was saved because this advances lastReply_.
  beginReply(dev);
  if (stray.afterReply > 0 || stray.replyBroken) doubtful_.insert(lastReply_);
  return r;
}

int Session::PortOpenWithReport(const QString &portString) {
  const int r = PortOpen(portString);
  return r == kAlreadyOpen ? 0 : r;
}

int Session::PortHold(const QString &portString) {
  // The port string is not compared with the held one: holding a different port needs PortRelease
  // first.
  if (held_) return 0;
  const int r = PortOpen(portString);
  if (r == 0) held_ = true;
  return r;
}

void Session::PortRelease() {
  // Without a hold, a port opened through plain PortOpen stays open.
  if (!held_) return;
  PortClose();
  held_ = false;
}

int Session::EscPrinterCreate(const QString &model) { return create(SdkKind::Esc, model, &esc_); }
int Session::EscPortOpen(const QString &portString) {
  if (!esc_) return kNoObject;
  // This spares the ESC object itself, so if its own port is still open, the open below reports
  // that with no close and retry as in PortOpen.
  closeOthers(esc_.get());
  return esc_->open(portString);
}
int Session::EscPortClose() { return esc_ ? esc_->close() : kNoObject; }
int Session::EscPortWrite(const uint8_t *data, int count) { return esc_ ? esc_->write(data, count) : kNoObject; }
int Session::EscPortRead(uint8_t *buffer, int capacity, int *received) {
  *received = 0;
  return esc_ ? esc_->read(buffer, capacity, received) : kNoObject;
}
int Session::EscPortReadRepeated(uint8_t *buffer, int wanted, int *received, int pauseMs, int tries,
                                 const std::atomic<bool> *cancel) {
  return readRepeated(esc_.get(), buffer, wanted, received, pauseMs, tries, cancel);
}

int Session::CpclPrinterCreate(const QString &model) { return create(SdkKind::Cpcl, model, &cpcl_); }
int Session::CpclPortOpen(const QString &portString) {
  if (!cpcl_) return kNoObject;
  closeOthers(cpcl_.get());
  return cpcl_->open(portString);
}
int Session::CpclPortClose() { return cpcl_ ? cpcl_->close() : kNoObject; }
int Session::CpclPortWrite(const uint8_t *data, int count) { return cpcl_ ? cpcl_->write(data, count) : kNoObject; }

// The Kind calls pick the object from `set` each time, so create, open, write and close need the
// same value: creating as Tspl and opening as Cpcl gives kNoObject when no CPCL object was made.
int Session::KindPrinterCreate(CommandSet set, const QString &model) {
  switch (set) {
    case CommandSet::Tspl: return PrinterCreate(model);
    case CommandSet::Cpcl: return CpclPrinterCreate(model);
    default: return EscPrinterCreate(model);
  }
}
int Session::KindPortOpen(CommandSet set, const QString &portString) {
  switch (set) {
    case CommandSet::Tspl: return PortOpen(portString);
    case CommandSet::Cpcl: return CpclPortOpen(portString);
    default: return EscPortOpen(portString);
  }
}
int Session::KindPortClose(CommandSet set) {
  switch (set) {
    case CommandSet::Tspl: return PortClose();
    case CommandSet::Cpcl: return CpclPortClose();
    default: return EscPortClose();
  }
}
int Session::KindPortWrite(CommandSet set, const QByteArray &bytes) {
  const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
  const int count = static_cast<int>(bytes.size());
  switch (set) {
    case CommandSet::Tspl: return PortWrite(data, count);
    case CommandSet::Cpcl: return CpclPortWrite(data, count);
    default: return EscPortWrite(data, count);
  }
}
