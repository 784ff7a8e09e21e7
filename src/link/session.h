#pragma once
// The one place through which the program talks to a printer: one object per library kind,
// the single retry on result 5, holding a port open across operations, and how failures show.
#include "link/command_set.h"
#include "link/device.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <atomic>
#include <memory>

class Clock;

// A printer as the exchanges need it: the selected entry of the printer list, or any printer a
// command names.
struct CurrentPrinter {
  QString PrinterName;
  QString SdkModel;
  QString PortString = "USB";
  CommandSet ProtocolKind = CommandSet::Tspl;
};

// Reports nothing itself: every result goes back to the caller, which decides what the user sees.
class Session {
 public:
  static constexpr int kNoObject = -6;
  static constexpr int kAlreadyOpen = 5;

  Session(DeviceFactory &factory, Clock &clock);
  ~Session();

  // TSPL object.
  int PrinterCreate(const QString &model);
  int PrinterDestroy();
  int PortOpen(const QString &portString);
  int PortClose();
  int PortWrite(const uint8_t *data, int count);
  int PortWrite(const QByteArray &bytes) {
    return PortWrite(reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<int>(bytes.size()));
  }
  int PortRead(uint8_t *buffer, int capacity, int *received);
  // With `cancel`, the tries stop, and their pauses end, once it is set.
  int PortReadRepeated(uint8_t *buffer, int wanted, int *received, int pauseMs, int tries,
                       const std::atomic<bool> *cancel = nullptr);
  int PortReadUntilEnd(uint8_t *buffer, int capacity, uint8_t endByte, int *received);
  int PrinterSelfTest();
  int PrinterGetSerial(uint8_t *buffer32);

  // Port keeping. PortOpenWithReport: 0 when the port is open (an already open port counts,
  // after the retry of PortOpen), else the failure code.
  int PortOpenWithReport(const QString &portString);
  // 0 when the port is held; a port that answers 5 is a failure here.
  int PortHold(const QString &portString);
  void PortRelease();
  bool isHeld() const { return held_.load(); }

  // ESC object (command console).
  int EscPrinterCreate(const QString &model);
  int EscPortOpen(const QString &portString);
  int EscPortClose();
  int EscPortWrite(const uint8_t *data, int count);
  int EscPortWrite(const QByteArray &bytes) {
    return EscPortWrite(reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<int>(bytes.size()));
  }
  int EscPortRead(uint8_t *buffer, int capacity, int *received);
  int EscPortReadRepeated(uint8_t *buffer, int wanted, int *received, int pauseMs, int tries,
                          const std::atomic<bool> *cancel = nullptr);

  // CPCL object.
  int CpclPrinterCreate(const QString &model);
  int CpclPortOpen(const QString &portString);
  int CpclPortClose();
  int CpclPortWrite(const uint8_t *data, int count);

  // By the printer's command set: TSPL, CPCL, every other set ESC.
  int KindPrinterCreate(CommandSet set, const QString &model);
  int KindPortOpen(CommandSet set, const QString &portString);
  int KindPortClose(CommandSet set);
  int KindPortWrite(CommandSet set, const QByteArray &bytes);

  Clock &clock() { return clock_; }

  // Replies without a frame, on the TSPL object. Such a reply carries no request id: it stands as
  // the answer to its request only while nothing shows that it belongs elsewhere — bytes found
  // after it (before the next request, after its end byte, in the quiet check that ends an
  // exchange), the line failing in its middle, or a line still talking as its request went out.
  using ReplyId = quint64;
  // The reply read last (0 before any). Every read call is one reply; PortReadRepeated too.
  ReplyId lastReplyId() const { return lastReply_; }
  bool replyStands(ReplyId id) const { return id != 0 && !doubtful_.contains(id); }
  // The caller found the last reply cut (fewer bytes than its answer has) or gave it up: before
  // the next request the line is let go quiet.
  void PortReplyCut();
  // After the last request of an exchange: a short check that nothing follows the last reply.
  // Costs nothing when no reply is waiting to be confirmed.
  void PortQuietCheck();
  // PortQuietCheck, then whether the reply read last still stands: for an exchange that ends
  // with the one reply it uses.
  bool PortConfirmLastReply() {
    const ReplyId reply = lastReply_;
    PortQuietCheck();
    return replyStands(reply);
  }
  // False when the line did not go quiet before the last request (an exchange should stop).
  bool portLineQuiet() const;
  // How long a read of `count` bytes may take on the TSPL port's line.
  int PortReplyDeadlineMs(int count) const;

 private:
  PrinterDevice *tspl();
  void closeOthers(PrinterDevice *opening);
  int create(SdkKind kind, const QString &model, std::unique_ptr<PrinterDevice> *slot);
  int readRepeated(PrinterDevice *dev, uint8_t *buffer, int wanted, int *received, int pauseMs, int tries,
                   const std::atomic<bool> *cancel);
  // Bookkeeping of unframed replies around the TSPL object's calls.
  void noteRequest(PrinterDevice *dev);
  void beginReply(PrinterDevice *dev);
  void endReply(PrinterDevice *dev);

  DeviceFactory &factory_;
  Clock &clock_;
  QString model_;  // of the TSPL object made last, for the object made again on demand
  std::unique_ptr<PrinterDevice> tspl_, esc_, cpcl_;
  // Set by PrinterDestroy: the next TSPL operation creates the object again for SdkModel.
  bool recreateOnDemand_ = false;
  std::atomic<bool> held_{false};
  ReplyId lastReply_ = 0;
  bool replyWaiting_ = false;  // the last reply has not been followed by a request or check yet
  QSet<ReplyId> doubtful_;
};
