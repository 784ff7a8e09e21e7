/*
 * Tests how a 256-byte parameter block is checked, read and sent: a mark in byte 0, and a 16-bit
 * sum of the first 254 bytes in the last two. The pure functions work on blocks built here. The
 * read and write tests run over the fake device of ProtocolTest: replies and result codes are
 * queued before the call, then the order of port calls, the capacities asked and the recorded
 * waits are compared. The device keeps its events, so a test that calls again on the same device
 * clears them first.
 */
#include "printer/param_block.h"

#include "protocol_fixture.h"

namespace {
// A block as a printer sends it: the mark, some settings, a matching sum.
ParamBlock validBlock() {
  ParamBlock b{};
  b[0] = kParamBlockMark;
  // The product wraps within a byte (37 * 7 = 259 is stored as 3) and is not zero anywhere in this
  // range, so a byte that did not arrive cannot pass for one that was sent.
  for (int i = 1; i < 254; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
  StampChecksum(b);
  return b;
}
// There is no range check: from + count must stay within the block, so a caller that gives from
// must give count too.
QByteArray bytes(const ParamBlock &b, int from = 0, int count = kParamBlockSize) {
  return QByteArray(reinterpret_cast<const char *>(b.data()) + from, count);
}
ParamBlock filled(uint8_t v) {
  ParamBlock b;
  b.fill(v);
  return b;
}
}  // namespace

TEST(Checksum16, SumsUnsignedBytesModulo65536) {
  const ParamBlock ff = filled(0xFF);
  // 254 * 255 = 64770 = 0xFD02. Bytes taken as signed would add up to -254, which is 0xFF02.
  EXPECT_EQ(Checksum16(ff.data(), 254), 0xFD02);
  EXPECT_EQ(Checksum16(ff.data(), 0), 0);
  EXPECT_EQ(Checksum16(ff.data(), 256), static_cast<uint16_t>(256 * 255));
  // A ParamBlock is too short to reach the wrap: 256 bytes give 65280, while 258 give 65790, which
  // wraps to 254.
  const std::array<uint8_t, 300> many = [] { std::array<uint8_t, 300> a; a.fill(0xFF); return a; }();
  EXPECT_EQ(Checksum16(many.data(), 258), (258 * 255) % 65536);  // past the wrap

  ParamBlock b = ff;
  // The old sum bytes stay out of the sum: with them it would be 0xFF00. The low byte is stored
  // first.
  StampChecksum(b);
  EXPECT_EQ(b[254], 0x02);
  EXPECT_EQ(b[255], 0xFD);
}

TEST(ValidateParamBlock, TestsTheMarkBeforeTheSum) {
  ParamBlock badSum = validBlock();
  badSum[255] ^= 1;
  ParamBlock badMark = validBlock();
  badMark[0] = 'w';
  // Stamped again so that the mark is the one thing wrong with this block.
  StampChecksum(badMark);
  ParamBlock both = badMark;
  both[254] ^= 1;
  auto key = [](const ParamBlock &b) { return ValidateParamBlock(b) ? ValidateParamBlock(b)->key : QString(); };
  EXPECT_EQ(key(validBlock()), "");
  EXPECT_EQ(key(badSum), "_Err_CheckSum");
  EXPECT_EQ(key(badMark), "_Err_ReadData");
  EXPECT_EQ(key(both), "_Err_ReadData");
  EXPECT_EQ(key(ParamBlock{}), "_Err_ReadData");  // zeros have a matching sum
}

using ReadParamBlockTest = ProtocolTest;

TEST_F(ReadParamBlockTest, WholeBlockAtOnceIsAcceptedWithOneRead) {
  const ParamBlock sent = validBlock();
  tc.devices.reply(bytes(sent));
  PrinterLink l = link();
  const Result<ParamBlock> r = ReadParamBlock(l);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), sent);
  EXPECT_EQ(tc.devices.trace(), "open,write,read,close");
  EXPECT_EQ(tc.devices.events.front().arg, "NET,10.0.0.7");
  EXPECT_EQ(readSizes(), QStringList({"256"}));
  EXPECT_EQ(waits(), QStringList({"200", "50"}));
  EXPECT_FALSE(tc.devices.isOpen());
}

TEST_F(ReadParamBlockTest, ShortBlockIsCompletedByOneReadForTheMissingBytes) {
  const ParamBlock sent = validBlock();
  tc.devices.reply(bytes(sent, 0, 200));
  tc.devices.reply({});  // the second try of the first read gets nothing
  tc.devices.reply(bytes(sent, 200, 56));
  PrinterLink l = link();
  const Result<ParamBlock> r = ReadParamBlock(l);
  ASSERT_TRUE(r.ok()) << r.failure().key.toStdString();
  EXPECT_EQ(r.value(), sent);
  // 256 then the 56 still missing (two tries), then the completion read asks for exactly 56.
  EXPECT_EQ(readSizes(), QStringList({"256", "56", "56"}));
  // Two waits of 100 more than a block that arrives whole.
  EXPECT_EQ(waits(), QStringList({"200", "100", "100", "50"}));
}

TEST_F(ReadParamBlockTest, ShortBlockEndingInASumByteGetsNoCompletionRead) {
  ParamBlock sent = validBlock();
  // Byte 254 is the last to arrive and must not look like a missing one; were byte 255 zero, a
  // zero left in its place would still match the sum.
  ASSERT_NE(sent[254], 0);
  ASSERT_NE(sent[255], 0);
  tc.devices.reply(bytes(sent, 0, 255));
  tc.devices.reply({});
  tc.devices.reply(bytes(sent, 255, 1));  // would complete the block if it were asked for
  PrinterLink l = link();
  const Result<ParamBlock> r = ReadParamBlock(l);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().key, "_Err_CheckSum");
  EXPECT_EQ(r.failure().cause, Failure::Cause::BadAnswer);
  // The reads ask for 256 and then for the 1 byte missing; after the empty answer the block is
  // judged as it stands.
  EXPECT_EQ(readSizes().size(), 2);
  EXPECT_EQ(tc.devices.replies.size(), 1u);
}

TEST_F(ReadParamBlockTest, SilentPrinterIsAReadFailure) {
  PrinterLink l = link();
  const Result<ParamBlock> r = ReadParamBlock(l);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().key, "_Err_ReadData");
  EXPECT_EQ(r.failure().cause, Failure::Cause::NoAnswer);
  EXPECT_EQ(tc.devices.count("close"), 1);
  EXPECT_FALSE(tc.devices.isOpen());
}

TEST_F(ReadParamBlockTest, FailedOpenAndFailedRequest) {
  tc.devices.openResults = {-3};
  PrinterLink l = link();
  Result<ParamBlock> r = ReadParamBlock(l);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure(), OpenFailure(-3));
  EXPECT_EQ(tc.devices.trace(), "open");  // nothing was opened, nothing is closed
  EXPECT_TRUE(tc.clock.waits.isEmpty());

  tc.devices.events.clear();
  // The queued -3 is used up, so the same link opens now. The failed write skips the read but
  // still closes the port.
  tc.devices.writeResults = {-4};
  r = ReadParamBlock(l);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure(), WriteFailure(-4));
  EXPECT_EQ(tc.devices.trace(), "open,write,close");
  EXPECT_TRUE(tc.messages.shown.isEmpty());  // the caller shows the failure
}

TEST_F(ReadParamBlockTest, AlreadyOpenPortCountsAsOpened) {
  // An open that answers 5 is followed by a close and a second open, whose 0 lets the request go
  // out.
  tc.devices.openResults = {5, 0};
  tc.devices.reply(bytes(validBlock()));
  PrinterLink l = link();
  EXPECT_TRUE(ReadParamBlock(l).ok());
  EXPECT_EQ(tc.devices.trace(), "open,close,open,write,read,close");
}

using WriteParamBlockTest = ProtocolTest;

TEST_F(WriteParamBlockTest, SendsACopyWithAFreshSumAndLeavesTheCallersBlock) {
  ParamBlock block = validBlock();
  // Byte 10 was 70 (0x46), so the right sum is now 4 lower than the stored one.
  block[10] = 0x42;  // an edit after the read: the stored sum is stale now
  const ParamBlock before = block;
  PrinterLink l = link();
  EXPECT_TRUE(WriteParamBlock(l, block).ok());
  EXPECT_EQ(block, before);

  ParamBlock expected = block;
  StampChecksum(expected);
  // Had the edit left the sum unchanged, sending the stale block would go unnoticed.
  ASSERT_NE(expected, before);
  const QList<QByteArray> w = tc.devices.writes();
  ASSERT_EQ(w.size(), 2);
  EXPECT_EQ(w[1], bytes(expected));
  EXPECT_EQ(tc.devices.trace(), "open,write,write,close");
  EXPECT_EQ(waits(), QStringList({"20"}));
  EXPECT_TRUE(tc.messages.shown.isEmpty());
}

TEST_F(WriteParamBlockTest, FailuresAreReturnedAndAFailedOpenReadsCodeFirst) {
  const ParamBlock block = validBlock();
  tc.devices.openResults = {-3};
  PrinterLink l = link();
  Status r = WriteParamBlock(l, block);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(tc.devices.trace(), "open");
  // The code stands before the text here, while the text of a plain OpenFailure(-3) ends with it.
  EXPECT_EQ(ctx.FailureText(r.failure()), "-3:" + ctx.LangText("_Err_OpenPort"));

  tc.devices.events.clear();
  tc.devices.writeResults = {-4};  // the request
  EXPECT_EQ(WriteParamBlock(l, block).failure(), WriteFailure(-4));
  EXPECT_EQ(tc.devices.trace(), "open,write,close");

  tc.devices.events.clear();
  tc.devices.writeResults = {0, -4};  // the block
  EXPECT_EQ(WriteParamBlock(l, block).failure(), WriteFailure(-4));
  EXPECT_EQ(tc.devices.trace(), "open,write,write,close");
  EXPECT_TRUE(tc.messages.shown.isEmpty());
}

TEST_F(WriteParamBlockTest, ABlockWithoutTheMarkIsNeverSent) {
  PrinterLink l = link();
  // Zeros carry a matching sum, so it is the mark that stops them, before the port is opened.
  EXPECT_FALSE(WriteParamBlock(l, ParamBlock{}).ok());  // what a failed read leaves in a form
  EXPECT_TRUE(tc.devices.events.empty());
  EXPECT_TRUE(tc.messages.shown.isEmpty());
}

TEST_F(ProtocolTest, ParamRequestsFollowTheProtocolKind) {
  struct Case { CommandSet kind; QByteArray read, write; };
  // The strings are split after \x12 because b and c are hex digits and would be read as part of
  // the escape.
  const Case cases[] = {{CommandSet::Tspl, "ZZZCR\n", "ZZZCW "}, {CommandSet::Esc, "\x12" "b", "\x12" "c"},
                        {CommandSet::Cpcl, "\x12" "b", "\x12" "c"}, {CommandSet::Zpl, "\x12" "b", "\x12" "c"}};
  for (const Case &c : cases) {
    printer.ProtocolKind = c.kind;
    tc.devices.events.clear();
    PrinterLink l = link();
    // With no reply queued this read fails after its request, which is the one write it adds to
    // the two of the write call.
    ReadParamBlock(l);
    WriteParamBlock(l, validBlock());
    const QList<QByteArray> w = tc.devices.writes();
    ASSERT_EQ(w.size(), 3) << CommandSetNumber(c.kind);
    EXPECT_EQ(w[0], c.read) << CommandSetNumber(c.kind);
    EXPECT_EQ(w[1], c.write) << CommandSetNumber(c.kind);
  }
}
