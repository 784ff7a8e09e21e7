// One reading contract for every PrinterDevice: the fake device that the unit tests use and
// our real transport talking TCP to an in-process labelsim must read a line alike.
#include "link/link_codes.h"
#include "link/port_devices.h"
#include "support/fakes.h"
#include "support/live_printer.h"

#include <QMap>
#include <QThread>
#include <gtest/gtest.h>

namespace {

constexpr int kReadTimeoutMs = 300;
constexpr int kLateAnswerMs = 450;  // a late answer comes this long after its request

// How the printer hands its replies over: whole, or in pieces of `pieceBytes`, `gapMs` apart.
struct Timing {
  int pieceBytes = 0;
  int gapMs = 0;
};

// The fake device; its printer is played by onWrite and its timing is virtual.
class FakeLine {
 public:
  static constexpr const char *kName = "FakeDevice";
  void start(Timing timing, int readTimeoutMs) {
    timing_ = timing;
    factory_.settings.readTimeoutMs = readTimeoutMs;
    factory_.onWrite = [this](FakeDeviceFactory &f, const QByteArray &request) {
      if (answers_.contains(request)) {
        if (timing_.pieceBytes > 0)
          f.replyInPieces(answers_[request], timing_.pieceBytes, timing_.gapMs);
        else
          f.reply(answers_[request]);
      }
      if (lateAnswers_.contains(request)) comingLate_ = lateAnswers_[request];
    };
    ASSERT_EQ(factory_.create(SdkKind::Tspl, "M73", &device_), 0);
    ASSERT_EQ(device_->open("USB"), 0);
  }
  void answer(const QByteArray &request, const QByteArray &reply) { answers_[request] = reply; }
  void answerLate(const QByteArray &request, const QByteArray &reply) { lateAnswers_[request] = reply; }
  void letLateAnswerArrive() { factory_.arrive(comingLate_); }
  PrinterDevice &device() { return *device_; }

 private:
  FakeDeviceFactory factory_;
  std::unique_ptr<PrinterDevice> device_;
  Timing timing_;
  QMap<QByteArray, QByteArray> answers_, lateAnswers_;
  QByteArray comingLate_;
};

// The real transport over TCP to labelsim, which answers the requests a test names.
class LabelsimLine {
 public:
  static constexpr const char *kName = "Transport";
  void start(Timing timing, int readTimeoutMs) {
    labelsim::Faults faults;
    faults.splitBytes = timing.pieceBytes;
    faults.splitGapMs = timing.gapMs;
    sim_ = std::make_unique<LivePrinter>(labelsim::Profile{}, faults);
    ASSERT_TRUE(sim_->start());
    factory_.setReadTimeoutMs(readTimeoutMs);
    ASSERT_EQ(factory_.create(SdkKind::Tspl, "M73", &device_), 0);
    ASSERT_EQ(device_->open(sim_->net()), 0);
  }
  void answer(const QByteArray &request, const QByteArray &reply) { add(request, reply, 0); }
  void answerLate(const QByteArray &request, const QByteArray &reply) { add(request, reply, kLateAnswerMs); }
  void letLateAnswerArrive() { QThread::msleep(kLateAnswerMs); }
  PrinterDevice &device() { return *device_; }

 private:
  void add(const QByteArray &request, const QByteArray &reply, int delayMs) {
    sim_->withPrinter([&](labelsim::Printer &p) {
      p.addExact(QString::fromLatin1(request), request,
                 [reply, delayMs](labelsim::Printer &, const QByteArray &, labelsim::Output &out) {
                   out.reply = reply;
                   out.delayMs = delayMs;
                 });
    });
  }
  PortDeviceFactory factory_;
  std::unique_ptr<LivePrinter> sim_;
  std::unique_ptr<PrinterDevice> device_;
};

struct Read {
  int result;
  QByteArray bytes;
};

template <class Line>
class DeviceContract : public ::testing::Test {
 protected:
  void start(Timing timing = {}, int readTimeoutMs = kReadTimeoutMs) {
    line = std::make_unique<Line>();
    line->start(timing, readTimeoutMs);
  }
  void send(const QByteArray &request) {
    ASSERT_EQ(line->device().write(reinterpret_cast<const uint8_t *>(request.constData()),
                                   static_cast<int>(request.size())),
              0);
  }
  Read read(int capacity) {
    QByteArray buffer(capacity, '\0');
    int got = -1;
    const int r = line->device().read(reinterpret_cast<uint8_t *>(buffer.data()), capacity, &got);
    return {r, buffer.left(got)};
  }
  Read readUntil(int capacity, char endByte) {
    QByteArray buffer(capacity, '\0');
    int got = -1;
    const int r = line->device().readUntil(reinterpret_cast<uint8_t *>(buffer.data()), capacity,
                                           static_cast<uint8_t>(endByte), &got);
    return {r, buffer.left(got)};
  }
  std::unique_ptr<Line> line;
};

struct LineNames {
  template <class Line>
  static std::string GetName(int) { return Line::kName; }
};
using Lines = ::testing::Types<FakeLine, LabelsimLine>;
TYPED_TEST_SUITE(DeviceContract, Lines, LineNames);

TYPED_TEST(DeviceContract, ReadsTakeTheirCountAndNeverPassTheCapacity) {
  this->start();
  struct Guarded {
    uint8_t data[4];
    uint8_t guard[32];
  } g;
  for (bool until : {false, true}) {
    SCOPED_TRACE(until ? "readUntil" : "read");
    this->line->answer("?sn\n", "SIM000001\r\n");
    this->send("?sn\n");
    std::memset(&g, 0xEE, sizeof g);
    int got = -1;
    auto &d = this->line->device();
    EXPECT_EQ(until ? d.readUntil(g.data, 4, '\n', &got) : d.read(g.data, 4, &got), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(g.data), got), "SIM0");
    for (uint8_t b : g.guard) ASSERT_EQ(b, 0xEE);
    // With no new request, the rest of the reply is what the next read gets.
    const Read rest = until ? this->readUntil(64, '\n') : this->read(7);
    EXPECT_EQ(rest.result, 0);
    EXPECT_EQ(rest.bytes, "00001\r\n");
  }
}

TYPED_TEST(DeviceContract, SilenceIsAnEmptyReadButATimeoutForReadUntil) {
  this->start();
  const Read r = this->read(8);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.bytes, "");
  const Read u = this->readUntil(8, '\n');
  EXPECT_EQ(u.result, portio::kTimeout);
  EXPECT_EQ(u.bytes, "");
}

TYPED_TEST(DeviceContract, ReadUntilStopsAtTheEndByteAndDropsWhatFollows) {
  this->start();
  this->line->answer("?ppl\n", QByteArray("value\0junk", 10));
  this->line->answer("?dpi\n", QByteArray("203\0", 4));
  this->line->answer("?sn\n", "SIM1\r\n");
  this->send("?ppl\n");
  Read r = this->readUntil(128, '\0');
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.bytes, QByteArray("value\0", 6));
  r = this->readUntil(128, '\0');
  EXPECT_EQ(r.result, portio::kTimeout);
  EXPECT_EQ(r.bytes, "");
  this->send("?dpi\n");
  EXPECT_EQ(this->readUntil(128, '\0').bytes, QByteArray("203\0", 4));
  // A reply without its end byte ends with what came, as success.
  this->send("?sn\n");
  r = this->readUntil(128, '\0');
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.bytes, "SIM1\r\n");
}

TYPED_TEST(DeviceContract, ANewRequestNeverReadsWhatAnEarlierOneLeft) {
  this->start();
  this->line->answerLate("?slow\n", "late");
  this->line->answer("?long\n", "0123456789");
  this->line->answer("?new\n", "new");
  // An answer that comes after its read gave up.
  this->send("?slow\n");
  EXPECT_EQ(this->read(16).bytes, "");
  this->line->letLateAnswerArrive();
  this->send("?new\n");
  EXPECT_EQ(this->read(16).bytes, "new");
  // The rest of a reply read only in part.
  this->send("?long\n");
  EXPECT_EQ(this->read(4).bytes, "0123");
  this->send("?new\n");
  EXPECT_EQ(this->read(16).bytes, "new");
}

TYPED_TEST(DeviceContract, RepliesInPiecesAreReadWhole) {
  QByteArray block(256, '\0');
  for (int i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
  struct Case {
    Timing timing;
    QByteArray reply;
  };
  const Case cases[] = {
      {{1, 10}, "0123456789AB"},
      {{32, 20}, block},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.timing.pieceBytes);
    this->start(c.timing);
    this->line->answer("?q\n", c.reply);
    this->line->answer("?line\n", c.reply.left(10) + "\n");
    this->send("?q\n");
    const Read r = this->read(static_cast<int>(c.reply.size()));
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.bytes, c.reply);
    this->send("?line\n");
    EXPECT_EQ(this->readUntil(128, '\n').bytes, c.reply.left(10) + "\n");
  }
}

// A printer that drips its reply is bounded by the read's deadline, not held up byte by byte.
TYPED_TEST(DeviceContract, ADrippingReplyEndsAtTheDeadline) {
  const QByteArray reply = QByteArray(40, 'd') + '\n';
  // A byte every 20 ms: never quiet long enough to end a reply, so only the deadline ends it.
  for (bool until : {false, true}) {
    SCOPED_TRACE(until ? "readUntil" : "read");
    this->start({1, 20});
    this->line->answer("?drip\n", reply);
    this->send("?drip\n");
    const Read r = until ? this->readUntil(128, '\n') : this->read(static_cast<int>(reply.size()));
    EXPECT_EQ(r.result, 0);
    EXPECT_GE(r.bytes.size(), 2);
    EXPECT_LT(r.bytes.size(), reply.size());
  }
  // A byte every 400 ms with a 500 ms read timeout: read gets what came by its deadline;
  // readUntil ends once the line has been quiet after the first byte.
  this->start({1, 400}, 500);
  this->line->answer("?drip\n", "abcdefgh");
  this->send("?drip\n");
  EXPECT_EQ(this->read(8).bytes, "ab");
  this->start({1, 400}, 500);
  this->line->answer("?drip\n", "abcdefgh");
  this->send("?drip\n");
  EXPECT_EQ(this->readUntil(128, '\n').bytes, "a");
}

}  // namespace
