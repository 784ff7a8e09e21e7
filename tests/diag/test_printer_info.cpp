/*
 * Checks the pure functions that turn raw printer replies into the texts of an information window:
 * serial bytes to a string, serial to production date, four bytes to a length in metres, three or
 * four bytes to a version. No device or window takes part; inputs are literals, and the current
 * day and the locale are passed in, so results do not depend on the machine. Most tests are tables
 * whose failure message names the row's input. Replies that hold no usable value come back as an
 * empty optional or a status.
 */
#include "diag/printer_info.h"

#include <gtest/gtest.h>

using namespace diag;

namespace {
// A fixed "today": the one-digit years below resolve to the 2020s whenever the tests run.
const QDate kIn2025(2025, 6, 1);
}

// An Orvo serial starts with year and week, both 40 too high: "6552" is 65-40 = 25 and 52-40 = 12.
// In the other layout the last seven characters start with one year digit and two week digits. Day
// D is 1 January plus 7 x (week-1) days, then moved back to its Monday: for 2025 week 12, 1
// January + 77 days is 19 March, and two days back is the 17th.
TEST(PrinterInfoDate, DecodesBothSerialLayouts) {
  struct Case {
    const char *serial;
    SerialLayout layout;
    QDate today;
    QDate expected;
  };
  const Case cases[] = {
      // year 2025 week 12: D is Wednesday 19 March, its Monday the 17th
      {"6552ABCDEF", SerialLayout::Orvo, kIn2025, QDate(2025, 3, 17)},
      // year 2005 week 12: D is Saturday 19 March 2005
      {"4552", SerialLayout::Orvo, kIn2025, QDate(2005, 3, 14)},
      // the last seven characters count, the year's decade comes from the clock
      {"ABC5121234", SerialLayout::LastSeven, kIn2025, QDate(2025, 3, 17)},
      {"5121234", SerialLayout::LastSeven, QDate(2031, 1, 1), QDate(2035, 3, 19)},
      // year 2023 week 52: D is Sunday 24 December, which goes back six days
      {"SN3521234", SerialLayout::LastSeven, QDate(2023, 7, 7), QDate(2023, 12, 18)},
      // week 01 keeps the general rule and may land in the year before
      {"5011234", SerialLayout::LastSeven, kIn2025, QDate(2024, 12, 30)},
      // a year starting on a Monday keeps its first day
      {"6441", SerialLayout::Orvo, kIn2025, QDate(2024, 1, 1)},
  };
  for (const Case &c : cases) {
    const ProduceDate r = GetProduceDate(c.serial, c.layout, c.today);
    EXPECT_TRUE(r.ok()) << c.serial;
    EXPECT_EQ(r.date, c.expected) << c.serial << " gave " << r.date.toString(Qt::ISODate).toStdString();
  }
}

TEST(PrinterInfoDate, MissingAndUnconvertibleSerialsAreReportedNotThrown) {
  struct Case {
    const char *serial;
    SerialLayout layout;
    ProduceDate::Status expected;
  };
  // Positions are digits or nothing: a lenient number parser would take " 1" as 1 and "+2" as 2,
  // and the serial would get a made-up week.
  const Case cases[] = {
      {"", SerialLayout::LastSeven, ProduceDate::Status::NoSerial},
      {"XXXXX12345", SerialLayout::LastSeven, ProduceDate::Status::NoSerial},
      {"XXXXX", SerialLayout::Orvo, ProduceDate::Status::NoSerial},
      {"xxxxx5121234", SerialLayout::LastSeven, ProduceDate::Status::Ok},  // the "XXXXX" test is case-sensitive
      {"SNA121234", SerialLayout::LastSeven, ProduceDate::Status::Unconvertible},  // year position
      {"SN51A1234", SerialLayout::LastSeven, ProduceDate::Status::Unconvertible},  // week position
      {"SN5 11234", SerialLayout::LastSeven, ProduceDate::Status::Unconvertible},
      {"51", SerialLayout::LastSeven, ProduceDate::Status::Unconvertible},         // too short for a week
      {"3952", SerialLayout::Orvo, ProduceDate::Status::Unconvertible},            // year below 40
      {"655", SerialLayout::Orvo, ProduceDate::Status::Unconvertible},
      {"6X52", SerialLayout::Orvo, ProduceDate::Status::Unconvertible},
      {"65+2", SerialLayout::Orvo, ProduceDate::Status::Unconvertible},
  };
  for (const Case &c : cases) {
    const ProduceDate r = GetProduceDate(c.serial, c.layout, kIn2025);
    EXPECT_EQ(r.status, c.expected) << c.serial;
    EXPECT_EQ(r.date.isValid(), c.expected == ProduceDate::Status::Ok) << c.serial;
    // The problem text must quote the serial, since the window shows it to the user.
    if (c.expected == ProduceDate::Status::Unconvertible) {
      EXPECT_TRUE(r.problem.contains(c.serial)) << c.serial;
    }
  }
}

// The result stops before the first byte at or below a space, so a zero byte ends it as well, and
// a full buffer without one stops at 32 characters.
TEST(PrinterInfoSerial, EndsAtTheFirstSpaceOrControlByteAndAfter32Bytes) {
  QByteArray withSpace("ABCD1234 tail", 13);
  withSpace.resize(kSerialBufferSize, '\0');
  EXPECT_EQ(SerialFromSdkBuffer(withSpace), QString("ABCD1234"));
  EXPECT_EQ(SerialFromSdkBuffer(QByteArray(32, '\0')), QString());
  // The literal is split because "\x01CD" would be read as one long hex escape.
  EXPECT_EQ(SerialFromSdkBuffer(QByteArray("AB\x01" "CD", 5)), QString("AB"));
  EXPECT_EQ(SerialFromSdkBuffer(QByteArray(40, 'Z')), QString(32, 'Z'));
  // Both bytes are negative where char is signed; compared that way with a space, they would end
  // the serial at once.
  EXPECT_EQ(SerialFromSdkBuffer(QByteArray("\xB0\xFF!", 3)), QString::fromLatin1("\xB0\xFF!"));  // byte = character
}

// One count is 3 mm: 0x3039 is 12345, times 3 is 37035 mm. The largest count gives 6442450941 mm,
// which no longer fits in 32 bits, so the product needs a wider type.
TEST(PrinterInfoLength, FourBytesMostSignificantFirstInMetres) {
  struct Case {
    // Replies are built with an explicit length, because a plain C string would end at the first
    // zero byte.
    QByteArray reply;
    const char *expected;
  };
  const Case cases[] = {
      {QByteArray("\x00\x00\x30\x39", 4), "37.035 (m)"},
      {QByteArray(4, '\0'), "0 (m)"},
      {QByteArray("\x00\x01\x00\x00", 4), "196.608 (m)"},
      {QByteArray("\x00\x00", 2), "0 (m)"},                          // missing bytes count as 0
      {QByteArray("\x00\x00\x30", 3), "36.864 (m)"},                 // 0x00003000
      {QByteArray("\xFF\xFF\xFF\xF6", 4), "-0.03 (m)"},               // signed
      {QByteArray("\x7F\xFF\xFF\xFF", 4), "6442450.941 (m)"},
  };
  const QLocale c(QLocale::C);
  for (const Case &k : cases) {
    const auto text = FormatPrintedLength(k.reply, c);
    ASSERT_TRUE(text.has_value()) << k.reply.toHex().toStdString();
    EXPECT_EQ(*text, QString(k.expected)) << k.reply.toHex().toStdString();
  }
  // No bytes at all means no value, unlike four zero bytes, which are a length of 0.
  EXPECT_FALSE(FormatPrintedLength({}, c).has_value());
  // the user's decimal separator, never a group separator
  EXPECT_EQ(*FormatPrintedLength(QByteArray("\x00\x01\x00\x00", 4), QLocale(QLocale::German)), QString("196,608 (m)"));
}

// Each byte is one unsigned decimal number, so 0xC8 gives 200. Lengths other than three and four
// are refused rather than padded, unlike the printed length.
TEST(PrinterInfoVersion, ThreeOrFourBytesWithBetaOnlyWhenNotZero) {
  struct Case {
    QByteArray reply;
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {QByteArray("\x01\x02\x03", 3), QString("V 1.2.3")},
      {QByteArray("\x01\x02\x03\x04", 4), QString("V 1.2.3.Beta4")},
      {QByteArray("\x01\x02\x03\x00", 4), QString("V 1.2.3")},
      {QByteArray("\xFF\x00\x0A\xC8", 4), QString("V 255.0.10.Beta200")},
      {QByteArray("\x01\x02", 2), std::nullopt},
      {QByteArray(), std::nullopt},
      {QByteArray("\x01\x02\x03\x04\x05", 5), std::nullopt},
  };
  for (const Case &c : cases) EXPECT_EQ(FormatFirmwareVersion(c.reply), c.expected) << c.reply.toHex().toStdString();
  EXPECT_EQ(FirmwareReplyLength(true), 4);
  EXPECT_EQ(FirmwareReplyLength(false), 3);
}
