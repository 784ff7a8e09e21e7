// The block commands of the virtual printer, and the M73 form against it over real TCP.
#include "block_commands.h"
#include "link/port_devices.h"
#include "windows/forms/block_form.h"
#include "server.h"
#include "support/fakes.h"
#include "settings/labelsim_form_fixture.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>

namespace {
using labelsim::BlockFault;

// Works on its own copy, so a test can keep the unsealed block it passes in.
QByteArray withSum(QByteArray block) {
  labelsim::sealBlock(block);
  return block;
}
}  // namespace

TEST(LabelsimBlock, SealedBlockCarriesMarkAndSum) {
  const QByteArray b = labelsim::m73Block();
  ASSERT_EQ(b.size(), 256);
  EXPECT_EQ(b[0], 'x');
  // The sum runs over bytes 0 to 253, the mark included, and is stored low byte first: a sum of
  // 4660 (0x1234) puts 0x34 in byte 254 and 0x12 in byte 255. At most it is 254 x 255 = 64770,
  // which fits the two bytes.
  quint32 sum = 0;
  for (int i = 0; i < 254; ++i) sum += static_cast<quint8>(b[i]);
  EXPECT_EQ(static_cast<quint8>(b[254]), sum & 0xFF);
  EXPECT_EQ(static_cast<quint8>(b[255]), (sum >> 8) & 0xFF);
  // The length is given because the third byte is zero and would otherwise end the literal early.
  EXPECT_EQ(b.mid(88, 4), QByteArray("\xC0\xA8\x00\x21", 4));
  EXPECT_EQ(labelsim::makeBlockFault(b, BlockFault::Short).size(), 100);
  EXPECT_EQ(labelsim::makeBlockFault(b, BlockFault::WrongMark)[0], '\0');
  EXPECT_NE(labelsim::makeBlockFault(b, BlockFault::WrongChecksum)[255], b[255]);
}

TEST(LabelsimBlock, AnswersAndStoresInItsOwnCommandSet) {
  // `foreignRead` is the other set's read request, which the printer must leave unanswered.
  struct Case { const char *set; QByteArray read, write, foreignRead; };
  const Case cases[] = {{"TSPL", "ZZZCR\n", "ZZZCW ", QByteArray("\x12" "b", 2)},
                        {"ESC", QByteArray("\x12" "b", 2), QByteArray("\x12" "c", 2), "ZZZCR\n"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.set);
    labelsim::Printer p(labelsim::m73BlockProfile(c.set));
    // feed() takes the buffer by reference and removes what it has handled, so the same variable
    // carries an unfinished command from one call to the next.
    QByteArray in = c.read;
    EXPECT_EQ(p.feed(in).reply, labelsim::m73Block());
    in = c.foreignRead;
    EXPECT_TRUE(p.feed(in, true).reply.isEmpty());

    // A block arrives in pieces: nothing happens before its last byte.
    QByteArray changed = labelsim::m73Block();
    changed[34] = 2;
    const QByteArray good = withSum(changed);
    in = c.write + good.left(100);
    // The first 100 bytes of the block stay in the buffer, and the rest is appended behind them
    // before the next call.
    EXPECT_TRUE(p.feed(in).log.isEmpty());
    in += good.mid(100);
    const labelsim::Output stored = p.feed(in);
    EXPECT_TRUE(in.isEmpty());
    EXPECT_TRUE(stored.reply.isEmpty());  // a write is never answered
    EXPECT_EQ(p.profile().paramBlock, good);
    ASSERT_EQ(stored.log.size(), 1);
    EXPECT_TRUE(stored.log[0].contains("stored"));

    // A wrong sum is refused and logged; the stored block stays.
    QByteArray bad = good;
    // Changed after sealing: the bytes now add up to 7 more than the stored sum says, since 2
    // became 9.
    bad[34] = 9;
    in = c.write + bad;
    const labelsim::Output refused = p.feed(in);
    EXPECT_EQ(p.profile().paramBlock, good);
    ASSERT_EQ(refused.log.size(), 1);
    EXPECT_TRUE(refused.log[0].contains("refused"));
  }
}

namespace {
// A context whose printer link is the real one, talking to an in-process labelsim over TCP.
class FormsAgainstLabelsim : public LabelsimFormTestBase {
 protected:
  // The kind is the command set number the context starts with, 0 for ESC and 1 for TSPL. Faults
  // default to none.
  void start(const labelsim::Profile &profile, int kind, labelsim::Faults faults = {}) {
    startPrinter(profile, "KV-M730", kind, faults);
  }
};
}  // namespace

TEST_F(FormsAgainstLabelsim, ReadEditWriteReadBackInBothCommandSets) {
  struct Case { const char *set; int kind; };
  // Unlike the BVM test, the context starts on the printer's own command set here.
  for (const Case &c : {Case{"ESC", 0}, Case{"TSPL", 1}}) {
    SCOPED_TRACE(c.set);
    start(labelsim::m73BlockProfile(c.set), c.kind);
    const QByteArray before = sim->paramBlock();
    {
      BlockForm form(*ctx, *blockform::BlockFormSpec(ParameterForm::M73));
      form.show();
      ASSERT_TRUE(form.readSucceeded()) << messages.texts().join("; ").toStdString();
      EXPECT_EQ(form.findChild<QComboBox *>("cmbDensity")->currentText(), QString("8"));
      EXPECT_EQ(form.findChild<QComboBox *>("cmbCodepage")->currentText(), QString("WPC1252"));
      EXPECT_EQ(form.findChild<QComboBox *>("cmbHeatAdj")->currentText(), QString("-5"));
      EXPECT_EQ(form.findChild<QLineEdit *>("txtLabelMaxLength")->text(), QString("300"));
      // In this list the index, the stored value and the text agree: index 12 is stored as 12 in
      // byte 34 and shown as "12".
      form.findChild<QComboBox *>("cmbDensity")->setCurrentIndex(12);
      form.findChild<QLineEdit *>("txtStopPrint")->setText("99");
      form.findChild<QPushButton *>("btnSet")->click();
      EXPECT_EQ(messages.shown.last().text, ctx->LangText("_ParaSet_OK"));
    }
    // The printer stores the block without answering, so the test has to wait for the change
    // before comparing.
    ASSERT_TRUE(waitForStore(before)) << sim->log().join("\n").toStdString();
    QByteArray want = before;
    want[34] = 12;
    want[114] = 99;
    EXPECT_EQ(sim->paramBlock(), withSum(want));  // every other byte as the printer had it

    // Reads the block afresh from the printer, so the edits seen below have made the whole trip.
    BlockForm again(*ctx, *blockform::BlockFormSpec(ParameterForm::M73));
    again.show();
    ASSERT_TRUE(again.readSucceeded());
    EXPECT_EQ(again.findChild<QComboBox *>("cmbDensity")->currentText(), QString("12"));
    EXPECT_EQ(again.findChild<QLineEdit *>("txtStopPrint")->text(), QString("99"));
    sim->stop();
  }
}

// A reply that arrives in two pieces must be joined and read normally. A short, wrongly marked,
// wrongly summed or absent reply must give one error message and leave Set disabled.
TEST_F(FormsAgainstLabelsim, FaultyPrintersAreReportedOrBridged) {
  struct Case { const char *name; BlockFault fault; labelsim::Faults faults; const char *errorKey; };
  labelsim::Faults split;
  // The 256-byte reply is cut after 200 bytes, leaving 56 for the second piece.
  split.splitBytes = 200;
  labelsim::Faults silent;
  silent.noReply = true;
  // A null `errorKey` means the read has to succeed; otherwise it is the language key the message
  // must begin with.
  const Case cases[] = {
      {"200 + 56", BlockFault::None, split, nullptr},
      {"short", BlockFault::Short, {}, "_Err_ReplyIncomplete"},  // part of a block: "the reply was incomplete"
      {"mark", BlockFault::WrongMark, {}, "_Err_ReadData"},
      {"sum", BlockFault::WrongChecksum, {}, "_Err_CheckSum"},
      {"silent", BlockFault::None, silent, "_Err_ReadData"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The message list outlives the single cases, so it is emptied to let the count below cover
    // this printer alone.
    messages.shown.clear();
    start(labelsim::m73BlockProfile("ESC", c.fault), 0, c.faults);
    BlockForm form(*ctx, *blockform::BlockFormSpec(ParameterForm::M73));
    form.show();
    EXPECT_EQ(form.readSucceeded(), c.errorKey == nullptr);
    EXPECT_EQ(form.findChild<QPushButton *>("btnSet")->isEnabled(), c.errorKey == nullptr);
    if (c.errorKey) {
      ASSERT_EQ(messages.shown.size(), 1);
      EXPECT_TRUE(messages.shown[0].text.startsWith(ctx->LangText(c.errorKey))) << messages.shown[0].text.toStdString();
    } else {
      EXPECT_TRUE(messages.shown.isEmpty());
      EXPECT_EQ(form.findChild<QComboBox *>("cmbDensity")->currentText(), QString("8"));
    }
    sim->stop();
  }
}
