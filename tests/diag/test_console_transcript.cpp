#include "diag/console_transcript.h"

#include <gtest/gtest.h>

using diag::TranscriptEntry;
using Dir = diag::TranscriptEntry::Direction;

namespace {
diag::TranscriptTap::Piece in(double ms, const char *bytes) { return {ms, false, QByteArray(bytes)}; }
diag::TranscriptTap::Piece out(double ms, const char *bytes) { return {ms, true, QByteArray(bytes)}; }
}  // namespace

TEST(ConsoleTranscript, TextRowsCarryTimeDirectionHexTextAndCount) {
  TranscriptEntry sent{12.5, Dir::Sent, QByteArray("\x1B@", 2), false, {}};
  EXPECT_EQ(diag::FormatEntry(sent), QString("    12.500 ms > 1B 40 ") + QString(42, ' ') + "|.@| 2 bytes\n");
  // Seventeen bytes: a second row under the first, the count on the first only; late is said.
  TranscriptEntry late{3, Dir::Received, QByteArray(17, 'A'), true, {{3, 10}, {23.25, 7}}};
  const QStringList rows = diag::FormatEntry(late).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(rows[0].startsWith("     3.000 ms < 41 41")) << rows[0].toStdString();
  EXPECT_TRUE(rows[0].endsWith("|AAAAAAAAAAAAAAAA| 17 bytes, late")) << rows[0].toStdString();
  EXPECT_EQ(rows[1], QString(16, ' ') + "41 " + QString(45, ' ') + "|A|");
  // Pieces only when asked, and only for a reply that came in more than one.
  const QString withPieces = diag::FormatEntry(late, {QString(), true});
  EXPECT_TRUE(withPieces.endsWith("in 2 pieces: 10 bytes at      3.000 ms, 7 bytes at     23.250 ms\n"))
      << withPieces.toStdString();
  // The trace names its line between the time and the direction.
  EXPECT_TRUE(diag::FormatEntry(sent, {"127.0.0.1:9100", false}).startsWith("    12.500 ms 127.0.0.1:9100 > 1B 40"));
}

TEST(ConsoleTranscript, JsonLinesReadBackAndABadLineFailsTheWhole) {
  const QList<TranscriptEntry> entries = {
      {0.25, Dir::Sent, QByteArray("\x10\x04\x01", 3), false, {}},
      {105.5, Dir::Received, QByteArray("\x16\x00", 2), false, {{105.5, 1}, {125.75, 1}}},
      {1400, Dir::Received, QByteArray("\xFF", 1), true, {{1400, 1}}},
      {1500, Dir::Sent, QByteArray(), false, {}},
  };
  const QByteArray saved = diag::TranscriptToJsonLines(entries);
  QString problem;
  const auto back = diag::ReadTranscriptJsonLines("\n" + saved + "\n", &problem);
  ASSERT_TRUE(back) << problem.toStdString();
  EXPECT_EQ(*back, entries);

  const QByteArray good = diag::EntryToJsonLine(entries[0]);
  const struct {
    QByteArray line;
    const char *why;
  } bad[] = {
      {"not json", "no JSON"},
      {R"({"ms":1,"dir":"sideways","hex":"01"})", "no direction"},
      {R"({"ms":1,"dir":"send","hex":"1G"})", "no hex byte"},
      {R"({"ms":1,"dir":"send","hex":"123"})", "three digits"},
      {R"({"ms":1,"dir":"send","hex":"01 02","count":3})", "count disagrees"},
      {R"({"ms":1,"dir":"reply","hex":"01 02","pieces":[[1,1]]})", "pieces fall short"},
      {R"({"dir":"send","hex":"01"})", "no time"},
      {R"({"ms":1,"dir":"send","hex":"01","late":true})", "a late send"},
  };
  for (const auto &b : bad) {
    problem.clear();
    EXPECT_FALSE(diag::ReadTranscriptJsonLines(good + "\n" + b.line + "\n", &problem)) << b.why;
    EXPECT_EQ(problem, QString("line 2 is not a transcript entry")) << b.why;
  }
}

TEST(ConsoleTranscript, AnExchangeKeepsLateBytesTheSendAndTheReplyApart) {
  diag::Transcript t;
  // A late reply handed over as the next request went out, then the request and its reply in two pieces.
  diag::AddExchange(t, {{in(5, "\x16"), out(6, "AB"), in(110, "x"), in(130, "yz")}, 4, 140, QByteArray("AB"),
                        QByteArray("xyz")});
  // A read alone: all it got is its reply. A look at the line: all it found is late.
  diag::AddExchange(t, {{in(200, "r")}, 190, 210, std::nullopt, QByteArray("r")});
  diag::AddExchange(t, {{in(300, "q")}, 290, 310, std::nullopt, std::nullopt, true});
  // A line without a tap: the send at the start, the reply as one piece at the end.
  diag::AddExchange(t, {{}, 400, 500, QByteArray("S"), QByteArray("R")});
  // A read that brought nothing adds nothing.
  diag::AddExchange(t, {{}, 600, 700, std::nullopt, QByteArray()});
  const QList<TranscriptEntry> expected = {
      {5, Dir::Received, "\x16", true, {{5, 1}}},
      {6, Dir::Sent, "AB", false, {}},
      {110, Dir::Received, "xyz", false, {{110, 1}, {130, 2}}},
      {200, Dir::Received, "r", false, {{200, 1}}},
      {300, Dir::Received, "q", true, {{300, 1}}},
      {400, Dir::Sent, "S", false, {}},
      {500, Dir::Received, "R", false, {{500, 1}}},
  };
  EXPECT_EQ(t.entries(), expected);
}
