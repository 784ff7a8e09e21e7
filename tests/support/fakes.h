#pragma once
// Scripted services and a fake printer device for tests: they record what the code asked
// and answer from a script.
#include "ops/app_context.h"
#include "base/services.h"
#include "link/device.h"
#include "link/port_enumerator.h"
#include "link/transport.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <utility>

// Readable values in test failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray &b, std::ostream *os) { *os << b.toHex(' ').toStdString(); }

// Text as a file in UTF-16 LE with its byte-order mark, as the language file is stored.
inline QByteArray Utf16File(const QString &text) {
  QByteArray out("\xFF\xFE", 2);
  for (QChar c : text) {
    out.append(static_cast<char>(c.unicode() & 0xFF));
    out.append(static_cast<char>(c.unicode() >> 8));
  }
  return out;
}

struct ShownMessage {
  enum Kind { Error, Information, Confirm, Plain } kind;
  QString title;
  QString text;
};

class ScriptedMessages : public MessageService {
 public:
  void error(const QString &title, const QString &text) override { shown.append({ShownMessage::Error, title, text}); }
  void information(const QString &title, const QString &text) override {
    shown.append({ShownMessage::Information, title, text});
  }
  bool confirm(const QString &title, const QString &text) override {
    shown.append({ShownMessage::Confirm, title, text});
    if (confirmAnswers.empty()) return false;  // Cancel is the default button
    const bool a = confirmAnswers.front();
    confirmAnswers.pop_front();
    return a;
  }
  void plain(const QString &text) override { shown.append({ShownMessage::Plain, {}, text}); }
  // Recorded as an error box; the button is chosen when the next of offerAnswers says so.
  bool errorOffering(const QString &title, const QString &text, const QString &offer) override {
    shown.append({ShownMessage::Error, title, text});
    offers << offer;
    if (offerAnswers.empty()) return false;
    const bool a = offerAnswers.front();
    offerAnswers.pop_front();
    return a;
  }
  QStringList texts() const {
    QStringList t;
    for (const auto &m : shown) t << m.text;
    return t;
  }
  QList<ShownMessage> shown;
  std::deque<bool> confirmAnswers;
  QStringList offers;            // the extra buttons offered, in order
  std::deque<bool> offerAnswers;
};

class ScriptedFiles : public FileChooser {
 public:
  QString openFile(QWidget *, const QString &, const QString &filter, const QString &folder) override {
    filters << filter;
    folders << folder;
    if (answers.empty()) return {};
    QString a = answers.front();
    answers.pop_front();
    return a;
  }
  // One answer of several files, given whole; openFile's answers when none is queued.
  QStringList openFiles(QWidget *parent, const QString &title, const QString &filter, const QString &folder) override {
    if (manyAnswers.empty()) return FileChooser::openFiles(parent, title, filter, folder);
    filters << filter;
    folders << folder;
    QStringList a = manyAnswers.front();
    manyAnswers.pop_front();
    return a;
  }
  std::deque<QString> answers;
  std::deque<QStringList> manyAnswers;
  QStringList filters;
  QStringList folders;  // the folder each chooser started in
};

// labelctl's printers run on threads of their own and share one clock: the record is guarded.
class RecordingClock : public Clock {
 public:
  void sleep(int ms) override {
    std::lock_guard<std::mutex> lock(mutex_);
    waits_.append(ms);
  }
  // The waits so far, in the order they were asked for.
  QList<int> waits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waits_;
  }
  void clearWaits() {
    std::lock_guard<std::mutex> lock(mutex_);
    waits_.clear();
  }

 private:
  mutable std::mutex mutex_;
  QList<int> waits_;
};

class ScriptedPrograms : public ProgramStarter {
 public:
  bool start(const QString &path, QString *error) override {
    started << path;
    if (!succeed && error) *error = path;
    return succeed;
  }
  QStringList started;
  bool succeed = true;
};

class ScriptedPorts : public PortEnumerator {
 public:
  QStringList ports(const QString &kind) override { return kind == "COM" ? com : kind == "LPT" ? lpt : QStringList(); }
  QList<portio::UsbPrinter> usbPrinters() override { return usb; }
  QList<portio::SerialAdapter> serialAdapters() override { return adapters; }
  std::optional<bool> attached(const QString &portString) override {
    if (!attachedPorts.contains(portString)) return std::nullopt;
    return attachedPorts.value(portString);
  }
  QStringList com, lpt;
  QList<portio::UsbPrinter> usb;
  QList<portio::SerialAdapter> adapters;
  QHash<QString, bool> attachedPorts;  // by port string; others: not known
};

// One event on a fake device, in order, across all fake devices of a factory.
struct DeviceEvent {
  SdkKind kind;
  QString what;  // "create", "open", "close", "write", "read", "readUntil", "serial", "selftest"
  QString arg;   // model, port string
  QByteArray data;
};

class FakeDeviceFactory;

// Reads follow the link's contract on a line without real time: a read takes what its deadline
// (the factory's settings, the port's baud) lets through, readUntil stops at the end byte and
// drops the rest of that reply, and a write discards what is left on the line.
class FakeDevice : public PrinterDevice {
 public:
  FakeDevice(FakeDeviceFactory *f, SdkKind k) : factory_(f), kind_(k) {}
  int open(const QString &portString) override;
  int close() override;
  int write(const uint8_t *data, int count) override;
  int read(uint8_t *buffer, int capacity, int *received) override;
  int readUntil(uint8_t *buffer, int capacity, uint8_t endByte, int *received) override;
  int getSerial(uint8_t *buffer32) override;
  int selfTest() override;
  // Bytes dropped before a request (left on the line) and after a reply's end byte.
  StrayBytes takeStrayBytes() override { return std::exchange(stray_, {}); }

 private:
  FakeDeviceFactory *factory_;
  SdkKind kind_;
  StrayBytes stray_;
  int baud_ = 0;  // of the port string opened last
};

// A scripted reply: the printer's coming answer, taken by one read call, and that read's result.
// A reply may come in pieces: a piece with `continued` is more of the reply before it and
// arrives `afterMs` after it (the first piece `afterMs` after the read starts). A read takes the
// pieces that arrive before its deadline; a reply of several pieces ends early in readUntil
// where a piece is later than the quiet gap.
struct FakeReply {
  QByteArray bytes;
  int result = 0;
  int afterMs = 0;
  bool continued = false;
  bool onLine = false;  // arrived but not read (beyond a read's capacity, or late): a write drops it
};

class FakeDeviceFactory : public DeviceFactory {
 public:
  int create(SdkKind kind, const QString &model, std::unique_ptr<PrinterDevice> *out) override {
    events.push_back({kind, "create", model, {}});
    if (createResult != 0) return createResult;
    *out = std::make_unique<FakeDevice>(this, kind);
    return 0;
  }
  int takeOpenResult() {
    if (openResults.empty()) return 0;
    int r = openResults.front();
    openResults.pop_front();
    return r;
  }
  int takeWriteResult() {
    if (writeResults.empty()) return 0;
    int r = writeResults.front();
    writeResults.pop_front();
    return r;
  }
  // Replies handed to successive reads; an empty queue reads nothing (read: result 0,
  // readUntil: a timeout).
  void reply(const QByteArray &bytes, int result = 0) { replies.push_back({bytes, result}); }
  // A reply that arrives in pieces of `pieceBytes`, `gapMs` apart.
  void replyInPieces(const QByteArray &bytes, int pieceBytes, int gapMs);
  // Bytes that reach the line now, unasked (say an answer that came after its read gave up):
  // the next read takes them first, the next write discards them.
  void arrive(const QByteArray &bytes);
  // When set, called for every write and may queue replies (a tiny printer).
  std::function<void(FakeDeviceFactory &, const QByteArray &)> onWrite;

  QList<QByteArray> writes(SdkKind kind = SdkKind::Tspl) const {
    QList<QByteArray> w;
    for (const auto &e : events)
      if (e.kind == kind && e.what == "write") w << e.data;
    return w;
  }
  QByteArray written(SdkKind kind = SdkKind::Tspl) const {
    QByteArray all;
    for (const auto &w : writes(kind)) all += w;
    return all;
  }
  int count(const QString &what, SdkKind kind = SdkKind::Tspl) const {
    int n = 0;
    for (const auto &e : events) n += (e.kind == kind && e.what == what);
    return n;
  }
  // "open,write,close" for quick order checks of one kind.
  QString trace(SdkKind kind = SdkKind::Tspl) const {
    QStringList t;
    for (const auto &e : events)
      if (e.kind == kind) t << e.what;
    return t.join(',');
  }
  // Whether the port of a kind was left open after the last event.
  bool isOpen(SdkKind kind = SdkKind::Tspl) const { return openState[static_cast<int>(kind)]; }

  std::vector<DeviceEvent> events;
  int createResult = 0;
  std::deque<int> openResults;
  std::deque<int> writeResults;
  std::deque<FakeReply> replies;
  portio::LinkSettings settings;  // read timeout and quiet gap of the devices' reads
  QByteArray serial = "SN0001";
  int selfTestResult = 0;
  bool openState[3] = {false, false, false};
};

// Records the waits and really waits, for exchanges with the virtual printer.
class SleepingClock : public RecordingClock {
 public:
  void sleep(int ms) override;
};

// A context over scripted services and a fake device, in a temporary application folder.
// With `live`, the printer objects are real devices (the virtual printer's ports) and the
// waits are real.
struct TestContext {
  explicit TestContext(const QString &appFolder, bool live = false);
  ScriptedMessages messages;
  ScriptedFiles files;
  RecordingClock clock;
  ScriptedPrograms programs;
  ScriptedPorts ports;
  FakeDeviceFactory devices;
  std::unique_ptr<DeviceFactory> liveDevices;
  SleepingClock liveClock;
  std::unique_ptr<AppContext> ctx;
};

// Makes the printer object of ctx.current on the context's worker, as a selection does.
int MakePrinterObject(AppContext &ctx);

// A loopback port where nothing listens: bound, read and given back.
int ClosedLoopbackPort();

// A temporary application folder holding a copy of the shipped data files.
class TempAppFolder {
 public:
  TempAppFolder();
  ~TempAppFolder();
  QString path() const { return path_; }        // ends with '/'
  QString files() const { return path_ + "files/"; }
  void writeFile(const QString &relative, const QByteArray &data) const;
  // Replaces key=value in section "ParameterSet" of the model-list file (adds the key when absent).
  void setModelList(const QString &key, const QString &value) const;

 private:
  QString path_;
};
