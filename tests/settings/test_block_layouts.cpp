/*
 * Pins down how values are stored in the 256-byte parameter block. The tests write through the
 * field descriptors into plain byte arrays, compare raw bytes at mostly literal offsets, and
 * decode the same bytes again, so a moved field or a changed encoding fails here. No device or
 * application context is involved, and nothing is kept from one test to the next. The last test
 * covers the mapping from form class names to layouts.
 */
#include "printer/block_layouts.h"
#include "settings/form_dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace blockfields;

namespace {

// The loops over this list see a layout only when it is named here, so a new layout must be added
// by hand.
constexpr BlockLayout kLayouts[] = {BlockLayout::M73, BlockLayout::BVM, BlockLayout::Kesh, BlockLayout::J58};

// A block as a printer might send it: every byte different from its neighbours.
ParamBytes patterned() {
  ParamBytes b{};
  // 37 is odd, so the values modulo 256 are all different before byte 0 is replaced: bytes 1, 2
  // and 3 hold 48, 85 and 122.
  for (int i = 0; i < 256; ++i) b[i] = uint8_t((i * 37 + 11) & 0xFF);
  b[0] = 120;
  return b;
}

}  // namespace

TEST(BlockLayouts, FieldsOfALayoutAreOrderedAndNeitherOverlapNorTouchTheChecksum) {
  for (BlockLayout layout : kLayouts) {
    std::set<int> owned;
    std::set<QString> names;
    int previous = -1;
    for (const FieldDesc &f : LayoutFields(layout)) {
      EXPECT_GT(f.offset, previous) << f.name << ": fields are listed in offset order";
      previous = f.offset;
      EXPECT_TRUE(names.insert(QString(f.name).toLower()).second) << f.name;
      // Pointers are compared, so the lookup must ignore case and return the very descriptor in
      // the layout's table, not a copy.
      EXPECT_EQ(FindField(layout, QString(f.name).toUpper()), &f);
      for (int i = f.offset; i < f.offset + f.size; ++i) {
        // Byte 253 is the last one a field may own; 254 and 255 are left to the checksum.
        EXPECT_LE(i, 253) << f.name;
        EXPECT_TRUE(owned.insert(i).second) << LayoutName(layout).toStdString() << " byte " << i << " " << f.name;
      }
      // Byte 0 carries the block's mark, so only a read-only field may start there.
      if (!f.readOnly) {
        EXPECT_GT(f.offset, 0) << f.name;
      }
    }
  }
  EXPECT_EQ(FindField(BlockLayout::J58, "IP"), nullptr);
  EXPECT_EQ(FindField(BlockLayout::M73, "JudgePaperMode"), nullptr);
}

TEST(BlockLayouts, LengthsAreDotsAtEightPerMillimetre) {
  struct Case { uint8_t lo, hi; int mm; uint8_t writtenLo, writtenHi; };
  const Case cases[] = {{0xA7, 0x0F, 500, 0xA0, 0x0F},  // 4007 dots show 500 mm and go back as 4000
                        {0x07, 0x00, 0, 0, 0},
                        {0x50, 0x00, 10, 0x50, 0x00},
                        {0xFF, 0xFF, 8191, 0xF8, 0xFF}};
  // Reading divides the low-byte-first count by 8 and drops the remainder. 0xFFFF is 65535 dots,
  // shown as 8191 mm and written back as 65528, or 0xFFF8. Showing and storing an unchanged length
  // can thus lose up to 7 dots.
  for (const Case &c : cases) {
    ParamBytes b = patterned();
    b[134] = c.lo;
    b[135] = c.hi;
    const int mm = m73::LabelMinLength.value(b);
    EXPECT_EQ(mm, c.mm);
    m73::LabelMinLength.setValue(b, mm);
    EXPECT_EQ(b[134], c.writtenLo) << c.mm;
    EXPECT_EQ(b[135], c.writtenHi) << c.mm;
  }
  ParamBytes b{};
  bvm::MarkMaxLength.setValue(b, 500);
  EXPECT_EQ(b[68] | (b[69] << 8), 4000);
}

TEST(BlockLayouts, HeatAdjustmentIsAValueByteThenASignByte) {
  struct Write { int value; uint8_t first, sign; };
  const Write writes[] = {{-5, 251, 255}, {5, 5, 0}, {0, 0, 0}, {-50, 206, 255}, {50, 50, 0}};
  for (const FieldDesc *f : {&m73::HeatAdj, &bvm::HeatAdj, &kesh::HeatAdj, &j58::HeatAdj}) {
    for (const Write &w : writes) {
      // The pattern leaves old data in the sign byte, so a positive value passes only if the write
      // clears that byte to 0.
      ParamBytes b = patterned();
      f->setValue(b, w.value);
      EXPECT_EQ(b[f->offset], w.first) << f->offset << " " << w.value;
      EXPECT_EQ(b[f->offset + 1], w.sign) << f->offset << " " << w.value;
      EXPECT_EQ(f->value(b), w.value);
    }
  }
  struct Read { uint8_t first, sign; int value; };
  // Any non-zero sign byte takes 256 off the value byte: 200 with sign 1 gives -56, and 0 with
  // sign 7 gives -256. With sign 0 the byte counts as it is, up to 255.
  const Read reads[] = {{200, 1, -56}, {251, 255, -5}, {3, 0, 3}, {0, 7, -256}, {255, 0, 255}};
  for (const Read &r : reads) {
    ParamBytes b{};
    b[130] = r.first;
    b[131] = r.sign;
    EXPECT_EQ(m73::HeatAdj.value(b), r.value) << int(r.first) << "," << int(r.sign);
  }
}

TEST(BlockLayouts, TextFieldsStopAtTheFirstBlankAndAreZeroFilled) {
  ParamBytes b = patterned();
  // The write keeps the blank and fills the field's nine bytes, 10 to 18; it is the read that cuts
  // at the blank. Byte 19 belongs to no part of the name and must keep its pattern value.
  m73::BTName.setText(b, "KV BT");
  const uint8_t name[] = {'K', 'V', ' ', 'B', 'T', 0, 0, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(b[10 + i], name[i]) << i;
  EXPECT_EQ(b[19], patterned()[19]);
  EXPECT_EQ(m73::BTName.text(b), QString("KV"));

  m73::BTName.setText(b, "ABCDEFGHI");  // a full name is read whole, not past its 9 bytes
  b[19] = 'Z';
  EXPECT_EQ(m73::BTName.text(b), QString("ABCDEFGHI"));

  // All six bytes, 20 to 25, are written, with zeros after the PIN. The digits planted in 24 and
  // 25 show that the read stops by count and not at a zero.
  m73::BTPWD.setText(b, "1234");
  const uint8_t pin[] = {'1', '2', '3', '4', 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b[20 + i], pin[i]) << i;
  b[24] = '5';
  b[25] = '6';
  EXPECT_EQ(m73::BTPWD.text(b), QString("1234"));  // only four bytes are read back

  struct Read { QByteArray bytes; const char *text; };
  // A control byte such as 0x01 ends the text at once, while 0x7F is kept and 0xE9 becomes the
  // character U+00E9. The literals are split because a hex escape would otherwise swallow the
  // letters A to F that follow.
  const Read reads[] = {{QByteArray("\x01" "ABC", 4), ""}, {QByteArray("A\x7F\xE9" "B", 4), "A\x7F\u00E9B"}};
  for (const Read &r : reads) {
    ParamBytes t{};
    for (int i = 0; i < r.bytes.size(); ++i) t[10 + i] = uint8_t(r.bytes[i]);
    EXPECT_EQ(m73::BTName.text(t), QString::fromUtf8(r.text));
  }
}

TEST(BlockLayouts, VoltageIsStoredInSensorCountsRoundedHalfToEven) {
  ParamBytes b = patterned();
  // 1.6 * 4096 / 3.3 is about 1985.94, stored as 1986. Converted back that is about 1.60005 V, so
  // the read has to round to show 1.6 again.
  ASSERT_TRUE(bvm::VoltageBetweenLabelGap.setVolts(b, 1.6));
  EXPECT_EQ(b[62], 1986 & 0xFF);
  EXPECT_EQ(b[63], 1986 >> 8);
  EXPECT_EQ(bvm::VoltageBetweenLabelGap.counts(b), 1986);
  EXPECT_DOUBLE_EQ(bvm::VoltageBetweenLabelGap.volts(b), 1.6);

  // Voltages that land exactly on a half count go to the even neighbour.
  struct Half { int below; int expected; };
  const Half halves[] = {{0, 0}, {2, 2}, {3, 4}, {4, 4}};
  for (const Half &h : halves) {
    const double volts = (h.below + 0.5) * 3.3 / 4096;
    // The case means something only if floating-point arithmetic lands exactly on the half, so
    // this is asserted before the rounding is judged.
    ASSERT_EQ(volts * 4096 / 3.3, h.below + 0.5);
    EXPECT_EQ(VoltsToCounts(volts), h.expected) << h.below;
  }
  EXPECT_EQ(VoltsToCounts(3.3), 4096);
  EXPECT_DOUBLE_EQ(CountsToVolts(4096), 3.3);
  EXPECT_DOUBLE_EQ(CountsToVolts(0), 0.0);

  // Outside 0-3.3 V the counts would not fit the sensor's range: refused, nothing written.
  const ParamBytes before = b;
  // NaN is false in every ordered comparison, so a range check that only looks for values too low
  // or too high would let it through.
  for (double bad : {3.4, -0.1, std::nan("")}) EXPECT_FALSE(bvm::VoltageBetweenLabelGap.setVolts(b, bad)) << bad;
  EXPECT_EQ(b, before);
}

TEST(BlockLayouts, PaperModeWritesTheImpliedPaperType) {
  struct Case { const FieldDesc *field; int mode; uint8_t paperType; };
  // The two layouts map modes differently: Kesh mode 3 implies paper type 2, while BVM modes 0 and
  // 2 both imply 0. The mode goes to byte 59 and the paper type to byte 58 in one write.
  const Case cases[] = {{&kesh::JudgePaperMode, 1, 1}, {&kesh::JudgePaperMode, 2, 0}, {&kesh::JudgePaperMode, 3, 2},
                        {&bvm::JudgePaperMode, 0, 0},  {&bvm::JudgePaperMode, 2, 0},  {&bvm::JudgePaperMode, 1, 1}};
  for (const Case &c : cases) {
    ParamBytes b = patterned();
    c.field->setValue(b, c.mode);
    EXPECT_EQ(b[59], c.mode);
    EXPECT_EQ(b[58], c.paperType) << c.mode;
  }
}

TEST(BlockLayouts, SwitchesAndIndexes) {
  ParamBytes b{};
  b[83] = 7;
  EXPECT_EQ(m73::AutoPosition.value(b), 1);  // any non-zero byte is on
  m73::AutoPosition.setValue(b, 1);
  EXPECT_EQ(b[83], 1);
  m73::AutoPosition.setValue(b, 0);
  EXPECT_EQ(b[83], 0);

  b[4] = 4;
  EXPECT_EQ(m73::BaudRate.value(b), 4);

  // The octets lie in reading order from byte 88, so octet 3 is at 88 + 3 = 91.
  m73::IP.setOctet(b, 0, 192);
  m73::IP.setOctet(b, 3, 7);
  EXPECT_EQ(b[88], 192);
  EXPECT_EQ(b[91], 7);
  EXPECT_EQ(m73::IP.octet(b, 0), 192);
}

TEST(BlockLayouts, FormsAndLayoutNames) {
  struct Case { const char *form; std::optional<BlockLayout> layout; };
  const Case cases[] = {{"T_frmParaSet_M73", BlockLayout::M73},       {"T_frmParaSet_TZR9_Vuvedaz", BlockLayout::M73},
                        {"T_frmParaSet_BVMLum", BlockLayout::M73},    {"T_frmParaSet_BVM", BlockLayout::BVM},
                        {"T_frmParaSet_Kesh_Tavo", BlockLayout::Kesh}, {"T_frmParaSet_C76", BlockLayout::J58},
                        {"T_frmParaSet_J58_Vuvedaz", BlockLayout::J58}, {"T_frmParaSet_ZQU", std::nullopt},
                        {"M73", std::nullopt}};
  // Several forms share one layout. A form without a layout gives no value, and so does a bare
  // layout name, because the full class name is expected.
  for (const Case &c : cases) EXPECT_EQ(LayoutOfForm(c.form), c.layout) << c.form;
  for (BlockLayout layout : kLayouts) EXPECT_EQ(LayoutFromName(LayoutName(layout).toLower()), layout);
  EXPECT_EQ(LayoutFromName("ZQU"), std::nullopt);
}
