/*
 * Checks the tables behind the option boxes and the functions that turn a stored number, code or
 * model name into a filled box with a selection. A number is first turned into a name and the name
 * is then looked up in the box, so a value that is not found passes through two fallbacks before
 * the first entry is selected. Model lookups go through lists taken from a temporary copy of the
 * data files, whose keys must be written before the lists are loaded. Paper widths are the
 * exception: they follow later changes to the file.
 */
#include "base/data_files.h"
#include "settings/option_lists.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace {

// Both ends are included, so range(2, 3) gives "2" and "3"; an upper end below the lower one gives
// an empty list.
QStringList range(int from, int to) {
  QStringList out;
  for (int i = from; i <= to; ++i) out << QString::number(i);
  return out;
}

// Model lists over a temporary copy of the data files, with the given "ParameterSet" keys.
struct Lists {
  // The keys are written before load(), because the speed lookups work on the lists as loaded.
  explicit Lists(const QList<QPair<QString, QString>> &values) : reader(app.files()), lists(&reader) {
    for (const auto &[key, value] : values) app.setModelList(key, value);
    lists.load();
  }
  // The order of these members matters: the reader is built from the folder's files and the lists
  // keep a pointer to the reader. Destruction runs in reverse, so the folder goes last.
  TempAppFolder app;
  IniReader reader;
  ModelLists lists;
};

}  // namespace

TEST(OptionLists, TablesHaveTheirSizesAndKeyEntries) {
  ASSERT_EQ(CodepageTable().size(), 46);
  EXPECT_EQ(CodepageTable().first().name, QString("Default"));
  // The second row repeats number 0 of "Default", which is why going from name to number and back
  // can change the name.
  EXPECT_EQ(CodepageTable()[1].number, 0);
  EXPECT_EQ(CodepageTable().last().name, QString("ABICOMP"));
  EXPECT_EQ(CodepageTable().last().number, 67);

  ASSERT_EQ(CharsetList().size(), 16);
  ASSERT_EQ(CharsetListPlain().size(), 16);
  // This list uses the single Roman numeral characters, while the plain one spells them with the
  // letter I. A name from one list does not match the other at these rows.
  EXPECT_EQ(CharsetList()[4], QString::fromUtf8("Denmark \u2160"));
  EXPECT_EQ(CharsetList()[11], QString::fromUtf8("Spain \u2161"));
  EXPECT_EQ(CharsetListPlain()[4], QString("Denmark I"));
  EXPECT_EQ(CharsetListPlain()[10], QString("Denmark II"));
  EXPECT_EQ(CharsetList()[15], QString("China"));

  EXPECT_EQ(TsplCodepageList().size(), 49);
  EXPECT_EQ(TsplCodepageList().last(), QString("Latin9(8859-15)"));
  EXPECT_EQ(OtherCodepageList().size(), 29);
  EXPECT_EQ(OtherCodepageList().last(), QString("Code Page 1255(1252)"));
  EXPECT_TRUE(VariableWordList(8).isEmpty());
  EXPECT_TRUE(VariableWordList(-1).isEmpty());
}

TEST(OptionLists, CodepageNamesAndNumbers) {
  struct Case { const char *number, *name; };
  // Numbers are compared as text, so "00" does not find the row of "0". An unknown number gives
  // the text "0", which is no entry's name and makes the later selection fall back.
  const Case names[] = {{"0", "Default"}, {"1", "Katakana"}, {"57", "Iran II"}, {"67", "ABICOMP"},
                        {"99", "0"},      {"", "0"},         {"00", "0"}};
  for (const Case &c : names) EXPECT_EQ(CodepageName(c.number), QString(c.name)) << c.number;

  // Names are matched with their case, so "abicomp" is unknown. Unknown names give "0", the same
  // answer as for PC437, and a caller cannot tell the two apart.
  const Case numbers[] = {{"0", "PC437(USA:Standard Europe)"}, {"0", "Default"}, {"55", "CP755(East Europe,Latvian 2)"},
                          {"67", "ABICOMP"}, {"0", "abicomp"}, {"0", "no such page"}};
  for (const Case &c : numbers) EXPECT_EQ(CodepageNumber(c.name), QString(c.number)) << c.name;

  // A number that no row holds falls back to "Default" in the box, and so does PC437 read back.
  ChoiceList box;
  FillCodepages(box);
  ASSERT_EQ(box.count(), 46);
  EXPECT_EQ(box.current, 0);
  // Moved away from the first entry so that the fallback is seen to change the selection.
  box.current = 10;
  SelectByText(box, CodepageName("99"));
  EXPECT_EQ(box.currentText(), QString("Default"));
  SelectByText(box, CodepageName(CodepageNumber("PC437(USA:Standard Europe)")));
  EXPECT_EQ(box.currentText(), QString("Default"));
  SelectByText(box, CodepageName("46"));
  EXPECT_EQ(box.currentText(), QString("WPC1251(Cyrillic)"));
}

TEST(OptionLists, SelectByTextMatchesFirstEntryOrFallsBack) {
  struct Case { const char *text; int caseless, exact; };
  // With the entries a, B, c, b, a caseless search for "b" stops at "B" in row 1, while the exact
  // one goes on to row 3. A text that is not found selects row 0.
  const Case cases[] = {{"b", 1, 3}, {"B", 1, 1}, {"c", 2, 2}, {"x", 0, 0}, {"", 0, 0}};
  for (const Case &c : cases) {
    ChoiceList box({"a", "B", "c", "b"}, 2);
    SelectByText(box, c.text);
    EXPECT_EQ(box.current, c.caseless) << c.text;
    box.current = 2;
    SelectByTextExact(box, c.text);
    EXPECT_EQ(box.current, c.exact) << c.text;
  }
  ChoiceList empty;
  SelectByText(empty, "a");
  EXPECT_EQ(empty.current, -1);
}

TEST(OptionLists, CodeOfEntryAndSelectByCode) {
  struct Entry { const char *entry, *code; };
  // The code is the bracketed part that ends the entry: of two brackets the last counts, and
  // "a(b)c" has none because text follows it.
  const Entry entries[] = {{"USA(USA)", "USA"},
                           {"Japan (ASCII with Yen symbol)(737)", "737"},
                           {"Latin9(8859-15)", "8859-15"},
                           {"Default", ""},
                           {"a(b)c", ""},
                           {"()", ""}};
  for (const Entry &e : entries) EXPECT_EQ(CodeOfEntry(e.entry), QString(e.code)) << e.entry;

  struct Case { const char *code, *selected; };
  // The code in brackets decides, not the label: "1252" selects the entry labelled 1255. Case
  // counts, so "swi" falls back to the first entry.
  const Case cases[] = {{"850", "Zebra Code Page 850(850)"},
                        {"SWI", "France 2(SWI)"},
                        {"737", "Japan (ASCII with Yen symbol)(737)"},
                        {"1252", "Code Page 1255(1252)"},
                        {"swi", "U.S.A. 1(USA)"},
                        {"", "U.S.A. 1(USA)"}};
  for (const Case &c : cases) {
    ChoiceList box;
    FillOtherCodepages(box);
    box.current = 5;
    SelectByCode(box, c.code);
    EXPECT_EQ(box.currentText(), QString(c.selected)) << c.code;
  }
  ChoiceList tspl;
  FillTsplCodepages(tspl);
  SelectByCode(tspl, "UTF-8");
  EXPECT_EQ(tspl.currentText(), QString("UTF8(UTF-8)"));
}

TEST(OptionLists, FillSpeedsTakesTheFirstSpeedListHoldingTheModel) {
  Lists l({{"IPS3", "KV-A,"}, {"IPS4", ""}, {"IPS5", "KV-B,KV-LONG-C,"}, {"IPS6", ""}, {"IPS7", "KV-D"},
           {"IPS8", "KV-B,KV-E,"}});
  struct Case { const char *model; int top; };
  // A model is searched for together with its comma. "C" is therefore found in "KV-LONG-C,", while
  // "KV-D" at the end of IPS7 is missed and gets the default top speed of 3.
  const Case cases[] = {
      {"KV-A", 3}, {"KV-B", 5},  // in IPS5 and IPS8: the first test wins
      {"C", 5},                  // the tail of a longer listed name counts as listed
      {"KV-D", 3},               // written without its comma at the end of the value
      {"KV-E", 8}, {"KV-Z", 3}, {"", 3}};
  for (const Case &c : cases) {
    // The old entry must be gone afterwards: filling replaces the items. For KV-B the box then
    // holds "2" to "5".
    ChoiceList box({"x"}, 0);
    FillSpeeds(box, c.model, l.lists);
    EXPECT_EQ(box.items, range(2, c.top)) << c.model;
    EXPECT_EQ(box.current, 0);
    EXPECT_EQ(HighestSpeed(c.model, l.lists), c.top);
  }
}

TEST(OptionLists, PaperWidthIsReadFromTheFileAtEachLookup) {
  // KV-B stands under two widths and the narrower one, 56, wins. A model under none of them gets
  // 48.
  Lists l({{"PaperWidth56", "KV-A,KV-B,"}, {"PaperWidth80", "KV-B,KV-C,"}, {"PaperWidth108", "KV-D,"}});
  struct Case { const char *model, *width; };
  const Case cases[] = {{"KV-A", "56"}, {"KV-B", "56"}, {"KV-C", "80"}, {"KV-D", "108"}, {"KV-X", "48"}};
  for (const Case &c : cases) EXPECT_EQ(PaperWidthOf(c.model, l.lists), QString(c.width)) << c.model;

  // load() is not called again, so the new width can only come from the file itself.
  l.app.setModelList("PaperWidth108", "KV-D,KV-X,");
  EXPECT_EQ(PaperWidthOf("KV-X", l.lists), QString("108"));
}

TEST(OptionLists, FillNumbers) {
  ChoiceList box({"q"}, 0);
  // The argument is the highest number, not the count: 3 gives four entries and 0 still gives one.
  FillNumbers(box, 3);
  EXPECT_EQ(box.items, range(0, 3));
  EXPECT_EQ(box.current, 0);
  FillNumbers(box, 0);
  EXPECT_EQ(box.items, QStringList({"0"}));
}

TEST(OptionLists, VariableWordSelectsByWordOrReturnsTheWordAtAnIndex) {
  // Without a word the call returns the word at the given index and needs no box, so a null one is
  // accepted here.
  EXPECT_EQ(VariableWord(nullptr, QString(), 1, 4), QByteArray("calibation"));
  EXPECT_EQ(VariableWord(nullptr, QString(), 2, 1), QByteArray("continuous"));
  EXPECT_EQ(VariableWord(nullptr, QString(), 4, 4), QByteArray());  // past the list
  EXPECT_EQ(VariableWord(nullptr, QString(), 0, 9), QByteArray());  // no such list

  struct Case { const char *word; int list, selected; };
  // With a word the call selects its row and returns nothing; the index 3 passed below is ignored.
  // "cutter" is row 3 of list 2, while "Cutter" and "bogus" are not found and select row 0.
  const Case cases[] = {{"cutter", 2, 3}, {"black mark", 1, 1}, {"Cutter", 2, 0}, {"bogus", 6, 0}, {"wep2", 7, 2}};
  for (const Case &c : cases) {
    ChoiceList box;
    box.setItems({"w", "x", "y", "z"});
    EXPECT_EQ(VariableWord(&box, c.word, 3, c.list), QByteArray()) << c.word;
    EXPECT_EQ(box.current, c.selected) << c.word;
  }

  // Without a word the selection stays as it is: a box just refilled keeps having none.
  ChoiceList refilled;
  refilled.setItems({"Feed", "Calibration", "Length", "None"});
  EXPECT_EQ(VariableWord(&refilled, QString(), 0, 4), QByteArray("feed"));
  EXPECT_EQ(refilled.current, -1);
}
