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
  EXPECT_EQ(StorageLine("{1} / {0}", "7", "x", en), " / 7");
  EXPECT_EQ(FillPattern("{0}-{1}-{0}", "{1}", "b"), "{1}-b-{0}");
}

TEST(ParseIntegerReply, DecimalThirtyTwoBitIntegersOnly) {
  const std::pair<const char *, std::optional<qint32>> cases[] = {
      {"123", 123},           {" 300 ", 300},        {"-5", -5},
      {"+7", 7},              {"2147483647", 2147483647}, {"", std::nullopt},
      {"-", std::nullopt},    {"12a", std::nullopt}, {"2147483648", std::nullopt},
      {"1e3", std::nullopt},  {"0x10", std::nullopt}, {"1 000", std::nullopt},
  };
  for (const auto &[text, value] : cases) EXPECT_EQ(ParseIntegerReply(text), value) << text;
}
