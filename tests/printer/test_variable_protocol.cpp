/*
 * Tests the text commands that read settings, change them and start actions on a printer, from
 * their exact bytes to the port calls around them. The line builders come first: they give a line,
 * or nothing when a text would break the quoting. The Gds calls then send such lines through a
 * PrinterLink, and the fake device shows what was opened, written, read and closed. They differ in
 * how they treat the port: setting and getting use it as it is, while actions open it themselves.
 * The last tests cover how the command set and the firmware version are found out.
 */
#include "printer/variable_lines.h"

#include "base/ansi_codepage.h"
#include "protocol_fixture.h"

namespace {
// The hex escape of 0x1C ends at the ampersand, which is no hex digit, so the prefix is 7 bytes:
// two control bytes and five characters.
const QByteArray P("\x1B\x1C& V1 ");

// Sets a code page for one test and restores the one in force before.
class CodePageScope {
 public:
  // The initializer runs before the body, so saved_ holds the code page from before the change.
  explicit CodePageScope(int cp) : saved_(ansi::codePage()) { ansi::setCodePage(cp); }
  // Runs also when a failed ASSERT leaves the test early, so the next test does not inherit the
  // code page.
  ~CodePageScope() { ansi::setCodePage(saved_); }

 private:
  int saved_;
};
}  // namespace

TEST(VariableLines, WireBytesOfEveryLineKind) {
  // Fixes the encoding whatever the machine uses: in 1252 the two accented letters of the bt_pwd
  // case are the single bytes C4 and E9. Lower-casing the first as well would give E4.
  CodePageScope cp(1252);
  // The builders return an optional: an empty one means the text was refused and there is no line
  // to send.
  struct Case { std::optional<QByteArray> line; QByteArray expected; };
  const Case cases[] = {
      {BuildSetValLine("density", "8"), P + "setval \"density\" \"8\"\r\n"},
      {BuildGetValLine("ppl"), P + "getval \"ppl\"\r\n"},
      {BuildDoItemLine("delete", "bitmaps", "logo.bmp"), P + "do \"delete\" \"bitmaps\" \"logo.bmp\"\r\n"},
      {BuildDoItemLine("download", "fonts", "V01arial.ttf"), P + "do \"download\" \"fonts\" \"V01arial.ttf\"\r\n"},
      {BuildDoLine("calibrate_sensor"), P + "do \"calibrate_sensor\"\r\n"},
      {BuildDoArgLine("userfont_download", "GB"), P + "do \"userfont_download\" \"GB\"\r\n"},
      // Only A-Z are lower-cased; other letters and characters pass unchanged.
      {BuildSetValLine("bt_pwd", "AbCZ09-Äé"), P + "setval \"bt_pwd\" \"abcz09-\xC4\xE9\"\r\n"},
      {BuildSetValRawLine("bt_name", "MyLabel-X"), P + "setval \"bt_name\" \"MyLabel-X\"\r\n"},
      {BuildSetValLine("eth_ip", ""), P + "setval \"eth_ip\" \"\"\r\n"},
  };
  for (const Case &c : cases) {
    // Must stop the test here, since reading an empty optional below is undefined.
    ASSERT_TRUE(c.line.has_value()) << c.expected.toStdString();
    EXPECT_EQ(*c.line, c.expected);
  }
  ASSERT_EQ(P.size(), 7);
}

TEST(VariableLines, NonAsciiTextGoesOutInTheAnsiCodePage) {
  // In 936 each of the three Chinese characters takes two bytes, B4F2, D3A1 and BBFA. The expected
  // text is split before its A, which would otherwise be read as a digit of the last escape.
  CodePageScope cp(936);
  EXPECT_EQ(BuildSetValRawLine("bt_name", QString::fromUtf8("打印机A")),
            P + "setval \"bt_name\" \"\xB4\xF2\xD3\xA1\xBB\xFA" "A\"\r\n");
}

TEST(VariableLines, TextThatWouldReshapeTheLineIsRefused) {
  // The string with a zero inside is given with its length, 4; without it the text would end after
  // the 5 and be accepted.
  const QStringList refused = {"a\"b", "\"", "a\rb", "a\nb", "x\r\n", QString::fromLatin1("5\0\x1b@", 4), "tab\there",
                               "\x1b", "del\x7f", "us\x1f"};
  // Puts the bad text into the text arguments of the builders one at a time, with good text in the
  // others, so a missing check on a single argument shows up.
  for (const QString &bad : refused) {
    EXPECT_FALSE(IsLineSafe(bad)) << bad.toStdString();
    EXPECT_FALSE(BuildDoLine(bad));
    EXPECT_FALSE(BuildDoArgLine("userfont_download", bad));
    EXPECT_FALSE(BuildDoItemLine("delete", bad, "x.bmp"));
    EXPECT_FALSE(BuildDoItemLine("delete", "bitmaps", bad));
    EXPECT_FALSE(BuildSetValLine(bad, "1"));
    EXPECT_FALSE(BuildSetValLine("bt_name", bad));
    EXPECT_FALSE(BuildSetValRawLine("bt_name", bad));
    EXPECT_FALSE(BuildGetValLine(bad));
  }
  // An empty text passes, as a setting may be cleared. So do single quotes and characters above
  // 0x7F, even U+0080 and the no-break space.
  for (const QString &good : QStringList{"", "it's 'fine'", "a b,c~", QString::fromUtf8("打印机 é\u0080\u00A0")})
    EXPECT_TRUE(IsLineSafe(good)) << good.toStdString();

  // Where the first refused character is, and how a user is told which it is.
  EXPECT_EQ(FindLineUnsafeChar(QString::fromLatin1("5\0\x1b@", 4)), (UnsafeChar{1, 0x00}));
  // Positions count from 0 and the first match wins: the quote at 2 is reported, not the carriage
  // return at 3.
  EXPECT_EQ(FindLineUnsafeChar("ab\"\r"), (UnsafeChar{2, '"'}));
  EXPECT_EQ(FindLineUnsafeChar("ok"), std::nullopt);
  EXPECT_EQ(DescribeChar(0x1B), QString("ESC (0x1B)"));
  EXPECT_EQ(DescribeChar(0x00), QString("NUL (0x00)"));
  EXPECT_EQ(DescribeChar('\t'), QString("TAB (0x09)"));
  EXPECT_EQ(DescribeChar(0x7F), QString("DEL (0x7F)"));
  // A printable character is shown as itself, where a control character gets its name.
  EXPECT_EQ(DescribeChar('"'), QString("\" (0x22)"));
}

TEST(FirmwareAtLeast, ComparesMajorMinorPatchAsNumbers) {
  struct Case { QByteArray reply; const char *version; bool expected; };
  // The bytes are major, minor and patch. 01 0C 00 is 1.12.0 and passes 1.3.0, though as text
  // "1.12" sorts before "1.3"; "1.03.0" means the same as 1.3.0. A reply of two bytes, or a wanted
  // version that is not made of numbers, gives false.
  const Case cases[] = {
      {QByteArray("\x00\x09\x09", 3), "1.0.0", false}, {QByteArray("\x01\x00\x00", 3), "1.0.0", true},
      {QByteArray("\x01\x03\x00", 3), "1.0.0", true},  {QByteArray("\x01\x02\x09", 3), "1.0.0", true},
      {QByteArray("\x00\x09\x09", 3), "1.03.0", false}, {QByteArray("\x01\x00\x00", 3), "1.03.0", false},
      {QByteArray("\x01\x03\x00", 3), "1.03.0", true},  {QByteArray("\x01\x02\x09", 3), "1.03.0", false},
      {QByteArray("\x02\x00\x00", 3), "1.03.0", true},  {QByteArray("\x01\x0C\x00", 3), "1.3.0", true},
      {QByteArray("\x01\x03", 2), "1.0.0", false},      {QByteArray(), "1.0.0", false},
      {QByteArray("\x01\x03\x00", 3), "1.x.0", false},
  };
  for (const Case &c : cases) {
    // Zeros fill what a short reply leaves open, so 01 03 looks like 1.3.0 in the buffer and just
    // the length passed below tells that it is incomplete.
    uint8_t buf[3] = {0, 0, 0};
    memcpy(buf, c.reply.constData(), static_cast<size_t>(c.reply.size()));
    EXPECT_EQ(FirmwareAtLeast(buf, static_cast<int>(c.reply.size()), c.version), c.expected)
        << c.reply.toHex().toStdString() << " vs " << c.version;
  }
}

using VariableProtocolTest = ProtocolTest;

TEST_F(VariableProtocolTest, DoClosesAndReleasesDoItemAndDoArgLeaveThePortOpen) {
  PrinterLink l = link();
  // No create in this trace: the fixture has already made the printer object and cleared the
  // events.
  EXPECT_TRUE(GdsDo(l, "factory_default").ok());
  EXPECT_EQ(tc.devices.trace(), "open,write,close");
  EXPECT_EQ(tc.devices.written(), *BuildDoLine("factory_default"));
  EXPECT_FALSE(tc.devices.isOpen());
  // The object was released: the next open makes a new one for the selected printer.
  tc.devices.events.clear();
  EXPECT_TRUE(GdsDoItem(l, "download", "fonts", "V01arial.ttf").ok());
  EXPECT_EQ(tc.devices.trace(), "create,open,write");
  EXPECT_EQ(tc.devices.written(), *BuildDoItemLine("download", "fonts", "V01arial.ttf"));
  EXPECT_TRUE(tc.devices.isOpen());

  tc.devices.events.clear();
  EXPECT_TRUE(GdsDoArg(l, "userfont_download", "GB").ok());  // an open port is closed and opened again
  // No create either: the object made for the call before is still in use.
  EXPECT_EQ(tc.devices.trace(), "open,write");
  EXPECT_TRUE(tc.devices.isOpen());
  EXPECT_TRUE(tc.messages.shown.isEmpty());
}

TEST_F(VariableProtocolTest, ActionsSendNothingWhenThePortDoesNotOpen) {
  // One result for each of the three calls, as each tries to open the port anew.
  tc.devices.openResults = {-3, -3, -3};
  PrinterLink l = link();
  EXPECT_EQ(GdsDo(l, "dfu").failure(), OpenFailure(-3));
  EXPECT_EQ(GdsDoArg(l, "userfont_download", "GB").failure(), OpenFailure(-3));
  EXPECT_EQ(GdsDoItem(l, "print", "bitmaps", "a.bmp").failure(), OpenFailure(-3));
  EXPECT_EQ(tc.devices.count("write"), 0);
  EXPECT_EQ(tc.devices.count("close"), 0);
  // The text comes first and the code last, the reverse of what a failed open gives in
  // IsFirmwareAtLeast.
  EXPECT_EQ(ctx.FailureText(OpenFailure(-3)), ctx.LangText("_Err_OpenPort") + ":-3");
}

TEST_F(VariableProtocolTest, RefusedCallsTouchNothing) {
  PrinterLink p = link();
  // The six calls share one failure, whichever argument is bad. The text is checked before the
  // port is touched, so a refused action does not even open it.
  const Failure refused = Failure::of(Failure::Cause::Invalid, "_Err_LineShape");
  EXPECT_EQ(GdsDo(p, "a\"b").failure(), refused);
  EXPECT_EQ(GdsDoArg(p, "userfont_download", "x\r\n").failure(), refused);
  EXPECT_EQ(GdsDoItem(p, "delete", "bitmaps", "logo\".bmp").failure(), refused);
  EXPECT_EQ(GdsSetVal(p, "bt_name", "x\"y").failure(), refused);
  EXPECT_EQ(GdsSetValRaw(p, "bt_name", "x\ny").failure(), refused);
  EXPECT_EQ(GdsGetVal(p, "ppl\r").failure(), refused);
  EXPECT_TRUE(tc.devices.events.empty());
  EXPECT_TRUE(tc.clock.waits.isEmpty());
  EXPECT_TRUE(tc.messages.shown.isEmpty());
}

TEST_F(VariableProtocolTest, SetValWritesOnTheOpenPortAndKeepsTheResultCode) {
  PrinterLink p = link();
  // Lower-cases the value, which the raw call below leaves as typed. A setting whose letter case
  // matters, such as a name, needs the raw one.
  EXPECT_TRUE(GdsSetVal(p, "bt_pwd", "AbC1").ok());
  EXPECT_TRUE(GdsSetValRaw(p, "bt_name", "AbC1").ok());
  EXPECT_EQ(tc.devices.writes(), QList<QByteArray>({P + "setval \"bt_pwd\" \"abc1\"\r\n",
                                                     P + "setval \"bt_name\" \"AbC1\"\r\n"}));
  // The caller must therefore have the port open before a set and close it afterwards.
  EXPECT_EQ(tc.devices.trace(), "write,write");  // neither opens nor closes
  tc.devices.writeResults = {-4};
  EXPECT_EQ(GdsSetVal(p, "density", "8").failure(), WriteFailure(-4));
  EXPECT_TRUE(tc.messages.shown.isEmpty());
}

TEST_F(VariableProtocolTest, GetValReplyHandling) {
  using C = Failure::Cause;
  // leftQueued is the number of replies still waiting after the call, which shows how much was
  // read. The cause counts just for cases without a value.
  struct Case { QList<FakeReply> replies; std::optional<QString> expected; size_t leftQueued; C cause = C::NoAnswer; };
  // Replies with a zero inside are given with their length, because a plain literal would end at
  // the first zero. The degree case is split before its C, which is a hex digit.
  const Case cases[] = {
      // The link stops at the NUL; a later reply stays unread.
      {{{QByteArray("zpl\0", 4), 0}, {"garbage", 0}}, "zpl", 1},
      // Bytes after the NUL of the same reply show it was not this question's answer.
      {{{QByteArray("t\0s\0\0c", 6), 0}}, std::nullopt, 0, C::BadAnswer},
      {{{QByteArray("\0", 1), 0}}, "", 0},  // answered, with an empty value
      {{{"tsc", -2}}, std::nullopt, 0},  // a failed read gives nothing, whatever arrived
      {{{"\xB0" "C", 0}}, QString::fromUtf8("°C"), 0},  // one character per byte
      {{}, std::nullopt, 0},  // no answer is no value, not an empty one
  };
  // The cases share one device and clock, so events, replies and waits left by one would be
  // counted in the next.
  for (const Case &c : cases) {
    tc.devices.events.clear();
    tc.devices.replies.clear();
    tc.clock.waits.clear();
    for (const FakeReply &r : c.replies) tc.devices.replies.push_back(r);
    PrinterLink l = link();
    const Result<QString> r = GdsGetVal(l, "ppl");
    // Turned into an optional so that an empty value and no value stay different in the
    // comparison.
    EXPECT_EQ(r.ok() ? std::optional<QString>(r.value()) : std::nullopt, c.expected);
    if (!r.ok()) {
      EXPECT_EQ(r.failure().cause, c.cause);
    }
    EXPECT_EQ(tc.devices.trace(), "write,readUntil");
    EXPECT_EQ(tc.devices.written(), P + "getval \"ppl\"\r\n");
    EXPECT_EQ(readSizes("readUntil"), QStringList({"128"}));
    EXPECT_EQ(waits(), QStringList({"50"}));
    EXPECT_EQ(tc.devices.replies.size(), c.leftQueued);
  }
}

TEST_F(VariableProtocolTest, GetValStillReadsAfterAFailedWrite) {
  PrinterLink p = link();
  tc.devices.writeResults = {-4};
  tc.devices.reply("on");
  // The -4 of the write is not reported: a reply that arrives is the result, so a caller cannot
  // learn from it that the write failed.
  EXPECT_EQ(GdsGetVal(p, "autoform_switch").value(), "on");
}

TEST_F(VariableProtocolTest, DetectProtocolKindOfAVariableProtocolPrinterAsksForTheLanguage) {
  // Replaces the fixture's printer, which is not of this protocol and would be sent the binary
  // probe instead.
  printer.PrinterName = "KV-A410";
  struct Case { QByteArray reply; CommandSet expected; };
  // The whole answer must be "tsc", in either letter case: "tscx" does not count. Whatever else
  // arrives, and silence too, gives Zpl.
  const Case cases[] = {{"tsc", CommandSet::Tspl}, {"TSC", CommandSet::Tspl}, {"zpl", CommandSet::Zpl},
                        {"epl", CommandSet::Zpl},  {"", CommandSet::Zpl},    {"tscx", CommandSet::Zpl}};
  for (const Case &c : cases) {
    tc.devices.events.clear();
    tc.devices.replies.clear();
    // An empty case queues nothing, so it stands for a printer that does not answer, not for an
    // empty value.
    if (!c.reply.isEmpty()) tc.devices.reply(c.reply);
    PrinterLink l = link();
    EXPECT_EQ(DetectProtocolKind(l), c.expected) << c.reply.toStdString();
    EXPECT_EQ(tc.devices.written(), P + "getval \"ppl\"\r\n");
    EXPECT_EQ(tc.devices.trace(), "write,readUntil");
  }
}

TEST_F(VariableProtocolTest, DetectProtocolKindOfAnotherPrinterTakesTheProbeAnswer) {
  struct Case { QList<FakeReply> replies; int expected; };
  // The first byte of the answer is the number of the command set: 01 07 gives 1. Silence gives 0,
  // and so does a failed read, even though its buffer held a 3.
  const Case cases[] = {{{{"\x03", 0}}, 3}, {{{"\x01\x07", 0}}, 1}, {{}, 0}, {{{"\x03", -2}}, 0}};
  for (const Case &c : cases) {
    tc.devices.events.clear();
    tc.devices.replies.clear();
    tc.clock.waits.clear();
    for (const FakeReply &r : c.replies) tc.devices.replies.push_back(r);
    PrinterLink l = link();
    EXPECT_EQ(CommandSetNumber(DetectProtocolKind(l)), c.expected);
    EXPECT_EQ(tc.devices.written(), QByteArray("\x1B\x1B\x08"));
    EXPECT_EQ(tc.devices.trace(), "write,read");  // the port is neither opened nor closed
    // With room for one byte, the 07 of the second case is not taken as part of the answer.
    EXPECT_EQ(readSizes(), QStringList({"1"}));
    EXPECT_EQ(waits(), QStringList({"100"}));
  }
}

TEST_F(VariableProtocolTest, IsFirmwareAtLeastAsksTheVersionAndClosesThePort) {
  struct Case { QByteArray reply; bool atLeast100, atLeast1030; };
  // A short or absent reply counts as too old: the result is an ordinary false, not a failure.
  const Case cases[] = {
      {QByteArray("\x00\x09\x09", 3), false, false}, {QByteArray("\x01\x00\x00", 3), true, false},
      {QByteArray("\x01\x03\x00", 3), true, true},   {QByteArray("\x01\x02\x09", 3), true, false},
      {QByteArray("\x01\x03\x00\x05", 4), true, true},  // a beta byte is left unread
      {QByteArray("\x01\x03", 2), false, false},     {QByteArray(), false, false},
  };
  for (const Case &c : cases) {
    // Asks anew for each version, with the reply queued again, since the first call has already
    // used it up.
    for (const auto &[version, expected] : {std::pair{"1.0.0", c.atLeast100}, std::pair{"1.03.0", c.atLeast1030}}) {
      tc.devices.events.clear();
      tc.devices.replies.clear();
      tc.clock.waits.clear();
      if (!c.reply.isEmpty()) tc.devices.reply(c.reply);
      PrinterLink l = link();
      EXPECT_EQ(IsFirmwareAtLeast(l, version).value(), expected) << c.reply.toHex().toStdString() << " vs " << version;
      EXPECT_EQ(tc.devices.trace(), "open,write,read,close");
      EXPECT_EQ(tc.devices.written(), QByteArray("ZZZGETVERSION\r\n"));
      EXPECT_EQ(readSizes(), QStringList({"3"}));
      EXPECT_EQ(waits(), QStringList({"100"}));
      EXPECT_FALSE(tc.devices.isOpen());
    }
  }
}

TEST_F(VariableProtocolTest, IsFirmwareAtLeastWithAPortThatDoesNotOpen) {
  tc.devices.openResults = {-3};
  // This 9.9.9 would satisfy the version asked for, so a read despite the failed open would show.
  tc.devices.reply(QByteArray("\x09\x09\x09", 3));
  PrinterLink l = link();
  const Result<bool> r = IsFirmwareAtLeast(l, "1.0.0");
  // A failure rather than false, so the caller can tell a port that did not open from firmware
  // that is too old.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(tc.devices.trace(), "open");
  EXPECT_EQ(ctx.FailureText(r.failure()), "-3:" + ctx.LangText("_Err_OpenPort"));
}
