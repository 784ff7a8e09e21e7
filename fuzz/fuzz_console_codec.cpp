// The console's conversions: bytes shown in hexadecimal are sent back as the same bytes, the
// hexadecimal view of a text page is exactly what the text page sends, and any page or command
// file converts without harm.
#include "diag/console_codec.h"
#include "diag/console_transcript.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input in(data, size);
  ansi::setCodePage(fuzz::codePageFor(in.byte()));
  const QByteArray bytes = in.rest();

  // Display -> send, in one line and in rows.
  const diag::HexSendBytes sent = diag::CreateSendByteArray(diag::ToHexDisplay(bytes));
  fuzz::check(sent.ok && sent.bytes == bytes, "bytes shown in hexadecimal send as the same bytes");
  // A reply in two pieces, as the transcript keeps it: its JSON line reads back as the same entry.
  diag::TranscriptEntry reply;
  reply.ms = bytes.size() * 0.5;
  reply.direction = diag::TranscriptEntry::Direction::Received;
  reply.bytes = bytes;
  reply.late = bytes.size() % 2 == 1;
  reply.pieces = {{reply.ms, int(bytes.size() / 2)}, {reply.ms + 1, int(bytes.size() - bytes.size() / 2)}};
  QString problem;
  const auto readBack = diag::ReadTranscriptJsonLines(diag::EntryToJsonLine(reply), &problem);
  fuzz::check(readBack && *readBack == QList<diag::TranscriptEntry>{reply}, "a transcript entry reads back as it was saved");

  // A text page: its hexadecimal view sends exactly the page's own bytes.
  const QString page = QString::fromUtf8(bytes);
  const diag::HexSendBytes viewed = diag::CreateSendByteArray(diag::TextToHexPage(page));
  fuzz::check(viewed.ok && viewed.bytes == diag::TextPageBytes(page), "the hexadecimal view shows what a text page sends");

  // Anything typed or loaded.
  const diag::HexSendBytes typed = diag::CreateSendByteArray(page);
  if (typed.ok) fuzz::check(diag::CreateSendByteArray(diag::ToHexDisplay(typed.bytes)).bytes == typed.bytes, "sent bytes show and send again alike");
  else fuzz::check(typed.badIndex >= 0 && !typed.badPiece.isEmpty(), "a refused page names its piece");
  diag::HexPageToText(page);
  diag::CommandFileToPage(bytes, false);
  fuzz::check(diag::CommandFileToPage(bytes, true) == diag::ToHexDisplay(bytes), "a file in hexadecimal mode shows its bytes");
  const int limit = 1 << (bytes.size() % 31);
  const auto count = diag::ParseBoundedCount(page, limit);
  fuzz::check(!count || (*count >= 0 && *count <= limit), "a count stays within its limit");
  return 0;
}
