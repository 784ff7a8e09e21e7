/*
 * Checks how printer memory sizes get from reply text to what the user reads. The free and used
 * replies are parsed into one optional Figures, from which both the text line and the used
 * percentage are made; TSPL numbers enter the same type through TsplFigures. Unusable input
 * becomes an empty optional, which the text and percentage functions accept as it is.
 * GroupThousands and StorageLine are a separate path that groups the digits of the reply text
 * itself.
 */
#include "storage/storage_figures.h"

#include "support/fakes.h"

#include <gtest/gtest.h>

using namespace storage;

TEST(GroupThousands, GroupsIntegerTextInTheGivenLocale) {
  const QLocale en(QLocale::English, QLocale::UnitedStates);
  const QLocale de(QLocale::German, QLocale::Germany);
  struct Case {
    QLocale locale;
    const char *text;
    const char *grouped;
  };
  // Only bare integer text is grouped. Text that already has separators gives an empty string,
  // even "1.000" in the German locale that writes it so.
  const Case cases[] = {
      {en, "1234567", "1,234,567"}, {en, "1000", "1,000"}, {en, "999", "999"},  {en, "0", "0"},
      {en, "-5", "-5"},             {en, "", ""},          {en, "abc", ""},     {en, "12.5", ""},
      {en, "1,000", ""},            {en, "12a", ""},       {de, "1234567", "1.234.567"},
      {de, "999", "999"},           {de, "1.000", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(GroupThousands(c.text, c.locale), c.grouped) << c.locale.name().toStdString() << " " << c.text;
}

TEST(StorageLine, RemainingForZeroAndUsedForOneInOnePass) {
  const QLocale en(QLocale::English, QLocale::UnitedStates);
  EXPECT_EQ(StorageLine("Free: {0} B, used: {1} B", "1048576", "2000", en), "Free: 1,048,576 B, used: 2,000 B");
  // "x" is not an integer, so {1} is filled with nothing.
  EXPECT_EQ(StorageLine("{1} / {0}", "7", "x", en), " / 7");
  // The "{1}" put in for {0} is not filled again, and a placeholder is filled only where it first
  // occurs, so the last {0} stays.
  EXPECT_EQ(FillPattern("{0}-{1}-{0}", "{1}", "b"), "{1}-b-{0}");
}

TEST(ParseIntegerReply, DecimalThirtyTwoBitIntegersOnly) {
  // Outer blanks and a leading + are allowed, inner blanks are not. One more than 2147483647 gives
  // nullopt rather than a wrapped number.
  const std::pair<const char *, std::optional<qint32>> cases[] = {
      {"123", 123},           {" 300 ", 300},        {"-5", -5},
      {"+7", 7},              {"2147483647", 2147483647}, {"", std::nullopt},
      {"-", std::nullopt},    {"12a", std::nullopt}, {"2147483648", std::nullopt},
      {"1e3", std::nullopt},  {"0x10", std::nullopt}, {"1 000", std::nullopt},
  };
  for (const auto &[text, value] : cases) EXPECT_EQ(ParseIntegerReply(text), value) << text;
}

TEST(FormatSize, WholeKbBelowOneMbThenMbWithOneDecimalNeverRoundedUp) {
  const QLocale en(QLocale::English, QLocale::UnitedStates);
  const QLocale de(QLocale::German, QLocale::Germany);
  struct Case {
    QLocale locale;
    qint64 bytes;
    const char *shown;
  };
  // 3355443 * 10 / 1048576 is 31.99999, cut to 3.1 MB; one byte more just passes 32 and shows 3.2
  // MB. A negative size gives empty text.
  const Case cases[] = {
      {en, 0, "0 KB"},
      {en, 1023, "0 KB"},
      {en, 1024, "1 KB"},
      {en, 1048575, "1023 KB"},  // one byte short of 1 MB stays in KB, cut
      {en, 1048576, "1.0 MB"},
      {en, 3355443, "3.1 MB"},  // 3.19999 MB: cut, not rounded up
      {en, 3355444, "3.2 MB"},
      {en, 4194304, "4.0 MB"},
      {en, 2147483647LL * 2, "4095.9 MB"},  // no group separators in a figure
      {de, 3355444, "3,2 MB"},              // the language's decimal separator
      {en, -1, ""},
  };
  for (const Case &c : cases) EXPECT_EQ(FormatSize(c.bytes, c.locale), c.shown) << c.bytes;
}

TEST(Figures, FromRepliesOrNotReadWithTheUsedShareOnlyForARealTotal) {
  const QLocale en(QLocale::English, QLocale::UnitedStates);
  const QString pattern = "{0} free of {1}";
  struct Case {
    const char *remaining, *used;
    const char *line;
    std::optional<int> usedPercent;
  };
  // The total is free plus used: 3355444 + 838860 = 4194304. The share 838860 * 100 / 4194304 is
  // 19.99998, cut to 19.
  const Case cases[] = {
      {"3355444", "838860", "3.2 MB free of 4.0 MB", 19},
      {"0", "4194304", "0 KB free of 4.0 MB", 100},
      {"524288", "0", "512 KB free of 512 KB", 0},
      {"0", "0", "0 KB free of 0 KB", std::nullopt},  // nothing to take a share of
      {"12ab", "0", "not read", std::nullopt},
      {"1000", "x", "not read", std::nullopt},
      {"", "10", "not read", std::nullopt},
      {"-1", "10", "not read", std::nullopt},
      {"10", "-1", "not read", std::nullopt},
  };
  for (const Case &c : cases) {
    const std::optional<Figures> f = FiguresFromReplies(c.remaining, c.used);
    EXPECT_EQ(FiguresText(pattern, "not read", f, en), c.line) << c.remaining << " " << c.used;
    EXPECT_EQ(UsedPercent(f), c.usedPercent) << c.remaining << " " << c.used;
  }
  // Both replies at their largest: the total does not overflow.
  const std::optional<Figures> big = FiguresFromReplies("2147483647", "2147483647");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->totalBytes, 4294967294LL);
  EXPECT_EQ(UsedPercent(big), 50);
}

TEST(Figures, TsplMemoryHasItsSizeFirstAndItsFreeSpaceSecond) {
  // Flash is the first pair and DRAM the second; 300000 free in a DRAM of 262144 is the impossible
  // case below.
  const tspl::Space space{1048576, 524288, 262144, 300000};
  const auto flash = TsplFigures(space, tspl::Memory::Flash);
  ASSERT_TRUE(flash);
  EXPECT_EQ(flash->freeBytes, 524288);
  EXPECT_EQ(flash->totalBytes, 1048576);
  // More free than the memory has, or a negative figure: not figures at all.
  EXPECT_EQ(TsplFigures(space, tspl::Memory::Dram), std::nullopt);
  EXPECT_EQ(TsplFigures(tspl::Space{-1, 0, 0, 0}, tspl::Memory::Flash), std::nullopt);
}
