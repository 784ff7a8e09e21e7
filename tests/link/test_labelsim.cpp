/*
 * Feeds raw bytes to an in-process virtual printer and checks its reply, its log and what is left
 * of the input. feed works on the caller's own buffer: it takes out the bytes it has dealt with
 * and leaves an unfinished command, so new bytes are appended to the same buffer and fed again.
 * The answers come from a profile, and a printer takes further command handlers after it is made.
 */
#include "printer.h"

#include <gtest/gtest.h>

namespace {
using labelsim::Printer;

TEST(VirtualPrinter, AnswersAndLogsTheCommandsItKnows) {
  struct Case {
    QByteArray input;
    QByteArray reply;
    const char *log;
  };
  // Values holding a zero byte need an explicit length, because a plain literal ends at its first
  // NUL: the GS ( A request would shrink from 7 bytes to 4. The journey reply has its high byte
  // first: 0x3039 is 12345.
  const Case cases[] = {
      {"ZZZLEARN\r\n", "", "ZZZLEARN: label auto-learn"},
      {"ZZZDENSITYTST\r\n", "", "ZZZDENSITYTST: print-module density test"},
      {"ZZZDFUMODE\r\n", "", "ZZZDFUMODE: firmware update mode"},
      {QByteArray("\x1D\x28\x41\x02\x00\x00\x02", 7), "", "GS ( A: configuration print, function 2"},
      {"\x1B\x1B\x04", "", "ESC ESC EOT: print-module test"},
      {"\x12\x56", "", "DC2 V: print-module test"},
      {"\x1B\x1B\x20", "", "ESC ESC SP: restore factory settings"},
      {"\x1B\x21\x52", "", "ESC ! R: restore factory settings"},
      {"\x1B\x1B\x08", "\x01", "ESC ESC BS: command-set probe -> 1"},
      {"ZZZGETVERSION\r\n", "\x01\x02\x03", "ZZZGETVERSION -> 01 02 03"},
      {"ZZZGETJOURNEY\r\n", QByteArray("\x00\x00\x30\x39", 4), "ZZZGETJOURNEY -> 00 00 30 39 (12345)"},
      {"ZZZGETSN\r\n", "SIM0000000001\r\n", "ZZZGETSN -> SIM0000000001"},
      {"SELFTEST\r\n", "", "SELFTEST: self-test printout started"},
      {"AB\r\n", "", "unknown bytes: 41 42 0D 0A"},
  };
  for (const Case &c : cases) {
    Printer p;
    QByteArray in = c.input;
    const labelsim::Output out = p.feed(in);
    EXPECT_EQ(out.reply, c.reply) << c.log;
    // Comparing the whole list also catches a second log line for the same command.
    EXPECT_EQ(out.log, QStringList{c.log});
    EXPECT_TRUE(in.isEmpty()) << c.log;
  }
}

TEST(VirtualPrinter, WaitsForTheRestOfAPartialCommand) {
  Printer p;
  // No known command starts with "xy", so it is given up at once, while "ZZZGETVER" may still
  // become ZZZGETVERSION and stays in the buffer.
  QByteArray in = "xyZZZGETVER";
  labelsim::Output out = p.feed(in);
  EXPECT_EQ(out.log, QStringList{"unknown bytes: 78 79"});
  EXPECT_EQ(in, QByteArray("ZZZGETVER"));
  in += "SION\r\n\x1B\x1B";
  out = p.feed(in);
  EXPECT_EQ(out.reply, QByteArray("\x01\x02\x03"));
  EXPECT_EQ(in, QByteArray("\x1B\x1B"));
  // Never completed: logged as unknown once the line is given up on.
  out = p.feed(in, true);
  EXPECT_EQ(out.log, QStringList{"unknown bytes: 1B 1B"});
  EXPECT_TRUE(in.isEmpty());
}

TEST(VirtualPrinter, ProfilesChangeTheAnswers) {
  labelsim::Profile profile;
  QString error;
  ASSERT_TRUE(labelsim::parseProfile("[printer]\n# a silent one\nname = quiet\nkind = none\n"
                                     "version = 01 00 00 01\njourney = 1\nvar.ppl = TSC\nserial = Q1\n",
                                     &profile, &error))
      << error.toStdString();
  EXPECT_EQ(profile.variables.value("ppl"), "TSC");
  Printer p(profile);
  QByteArray in = "\x1B\x1B\x08ZZZGETVERSION\r\nZZZGETJOURNEY\r\n";
  const labelsim::Output out = p.feed(in);
  // The replies of one feed are joined in request order: nothing for the probe (kind = none), four
  // version bytes, then journey 1 as four bytes.
  EXPECT_EQ(out.reply, QByteArray("\x01\x00\x00\x01\x00\x00\x00\x01", 8));
  EXPECT_EQ(out.log.first(), "ESC ESC BS: command-set probe, no answer");

  // In turn: too few version bytes, a kind above 255, an unknown key, a block that is not hex, a
  // line without an equals sign.
  for (const char *bad : {"version = 01 02\n", "kind = 300\n", "colour = red\n", "block = zz\n", "no equals\n"})
    EXPECT_FALSE(labelsim::parseProfile(bad, &profile, &error)) << bad;
  ASSERT_TRUE(labelsim::builtinProfile("esc", &profile));
  EXPECT_EQ(profile.kindByte, 0);
  EXPECT_FALSE(labelsim::builtinProfile("nosuch", &profile));
}

TEST(VirtualPrinter, TakesNewCommandHandlers) {
  Printer p;
  p.addExact("custom", "ZZZEXTRA\n", [](Printer &pr, const QByteArray &, labelsim::Output &out) {
    out.reply = pr.profile().paramBlock.left(2) + "!";
    out.log << "ZZZEXTRA";
  });
  QByteArray in = "ZZZEXTRA\n";
  // The two zero bytes come from the default profile's paramBlock, the "!" from the handler.
  EXPECT_EQ(p.feed(in).reply, QByteArray("\0\0!", 3));
}

}  // namespace
