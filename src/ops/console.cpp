/*
 * Carries out a console's raw exchanges with a printer, in two ways. The Console functions work
 * through the session's Esc calls and leave the port open between steps, until ConsoleRead or
 * ConsoleClose closes it. SendRaw is complete in itself: it opens the port, writes, optionally
 * reads and closes again.
 */
#include "ops/console.h"

#include "link/printer_link.h"

#include <algorithm>
#include <vector>

namespace ops {

namespace {
constexpr int kReadWaitMs = 100;
constexpr int kReadTries = 2;
constexpr int kLateBytes = 64 * 1024;  // more than any late reply a console question gets

// Clamps the count to the buffer, so with 16 bytes a count of 20 gives 16 and -1 gives none. The
// result is a copy that outlives the buffer and keeps zero bytes.
QByteArray bytesOf(const std::vector<uint8_t> &buffer, int received) {
  received = std::clamp(received, 0, static_cast<int>(buffer.size()));
  return QByteArray(reinterpret_cast<const char *>(buffer.data()), received);
}
}  // namespace

Status ConsoleCreateObject(PrinterLink &link) {
  const int r = link.session().EscPrinterCreate(link.printer().SdkModel);
  if (r != 0) return Failure::of(Failure::Cause::Unreachable, "_Err_CreatePrinter", r);
  return Done{};
}

Status ConsoleOpen(PrinterLink &link) {
  const int r = link.session().EscPortOpen(link.printer().PortString);
  if (r != 0 && r != Session::kAlreadyOpen) return OpenFailure(r);
  return Done{};
}

Result<QByteArray> ConsoleSend(PrinterLink &link, const QByteArray &bytes, int readLength) {
  if (link.cancelled()) return CancelledFailure();
  const int w = link.session().EscPortWrite(bytes);
  if (w != 0) return WriteFailure(w);
  // A negative length means no reply is wanted; 0 still waits and makes the read call, with an
  // empty buffer.
  if (readLength < 0) return QByteArray();
  link.wait(kReadWaitMs);
  // A cancel seen here comes after the bytes were written, so it doesn't take them back.
  if (link.cancelled()) return CancelledFailure();
  std::vector<uint8_t> buffer(static_cast<size_t>(std::clamp(readLength, 0, kMaxConsoleRead)));
  int received = 0;
  // A failed read counts as an empty reply, because the write itself succeeded.
  if (link.session().EscPortRead(buffer.data(), static_cast<int>(buffer.size()), &received) != 0) received = 0;
  return bytesOf(buffer, received);
}

Result<QByteArray> ConsoleRead(PrinterLink &link, int length) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::clamp(length, 0, kMaxConsoleRead)));
  int received = 0;
  link.EscPortReadRepeated(buffer.data(), static_cast<int>(buffer.size()), &received, kReadWaitMs,
                                     kReadTries);
  // Closes whatever the read brought, so ConsoleOpen must come before another send.
  link.session().EscPortClose();
  return bytesOf(buffer, received);
}

Result<QByteArray> SendRaw(PrinterLink &link, const QByteArray &bytes, int readCount) {
  Session &s = link.session();
  const int r = s.PortOpen(link.printer().PortString);
  // A port that was already open is accepted, but it too is closed at the end.
  if (r != 0 && r != Session::kAlreadyOpen) return OpenFailure(r);
  const int w = s.PortWrite(bytes);
  if (w != 0) {
    s.PortClose();
    return WriteFailure(w);
  }
  QByteArray reply;
  if (readCount > 0) {
    std::vector<uint8_t> buffer(static_cast<size_t>(std::clamp(readCount, 0, kMaxConsoleRead)));
    int got = 0;
    link.PortReadRepeated(buffer.data(), static_cast<int>(buffer.size()), &got, kReadWaitMs, 3);
    reply = bytesOf(buffer, got);
  }
  s.PortClose();
  // Part of a reply is success; only an empty one fails, and only when bytes were asked for.
  if (readCount > 0 && reply.isEmpty()) return ReadFailure();
  return reply;
}

// Makes one read without a wait or retry of its own and leaves the port open; an error reads as
// nothing late.
Result<QByteArray> ConsoleTakeLate(PrinterLink &link) {
  std::vector<uint8_t> buffer(kLateBytes);
  int received = 0;
  if (link.session().EscPortRead(buffer.data(), static_cast<int>(buffer.size()), &received) != 0) received = 0;
  return bytesOf(buffer, received);
}

Status ConsoleClose(PrinterLink &link) {
  link.session().EscPortClose();
  return Done{};
}

}  // namespace ops
