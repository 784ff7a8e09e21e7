/*
 * Holds the fixed entry lists of the settings windows, fills choice boxes with them and translates
 * between an entry and what is stored or sent for it. Code pages translate through CodepageTable,
 * bracketed codes through CodeOfEntry, and the words of printer variables through VariableWord.
 * Speeds and paper width come from the lists a model appears in. Fill functions replace a box's
 * entries and select the first, so a stored value has to be selected after filling.
 */
#include "settings/option_lists.h"

#include "base/ansi_codepage.h"
#include "base/data_files.h"

namespace {

// Takes the first entry equal to the whole text. An unknown text selects the first entry instead
// of leaving the old choice, and an empty box ends with no selection.
void selectFirstMatch(ChoiceBox &box, const QString &text, Qt::CaseSensitivity cs) {
  for (int i = 0; i < box.count(); ++i) {
    if (box.itemText(i).compare(text, cs) == 0) {
      box.setCurrentIndex(i);
      return;
    }
  }
  box.setCurrentIndex(box.count() > 0 ? 0 : -1);
}

void fillAndSelectFirst(ChoiceBox &box, const QStringList &items) {
  box.setItems(items);
  box.setCurrentIndex(items.isEmpty() ? -1 : 0);
}

}  // namespace

// The row order is the order on screen, and the numbers are what the block stores. Searches run
// from the top, so where two rows share a number the upper one is shown: 0 reads back as
// "Default", even after "PC437(USA:Standard Europe)" was chosen. Names must stay unique, since
// CodepageNumber finds a row by its name.
const QList<CodepageRow> &CodepageTable() {
  static const QList<CodepageRow> table = {
      {"Default", 0},
      {"PC437(USA:Standard Europe)", 0},
      {"Katakana", 1},
      {"PC850(Multilingual)", 2},
      {"PC860(Portuguese)", 3},
      {"PC863(Canadian-French)", 4},
      {"PC865(Nordic)", 5},
      {"PC857(Turkish)", 13},
      {"PC737(Greek)", 14},
      {"ISO8859-7(Greek)", 15},
      {"WPC1252", 16},
      {"PC866(Cyrillic #2)", 17},
      {"PC852(Latin 2)", 18},
      {"PC858(Euro)", 19},
      {"KU42", 20},
      {"TIS11(Thai)", 21},
      {"TIS18(Thai)", 26},
      {"PC720", 32},
      {"WPC775", 33},
      {"PC855(Cyrillic)", 34},
      {"PC862(Hebrew)", 36},
      {"PC864(Arabic)", 37},
      {"ISO8859-2(Latin2)", 39},
      {"ISO8859-15(Latin9)", 40},
      {"WPC1250", 45},
      {"WPC1251(Cyrillic)", 46},
      {"WPC1253", 47},
      {"WPC1254", 48},
      {"WPC1255", 49},
      {"WPC1256", 50},
      {"WPC1257", 51},
      {"WPC1258", 52},
      {"MIK(Cyrillic/Bulgarian)", 54},
      {"CP755(East Europe,Latvian 2)", 55},
      {"Iran", 56},
      {"Iran II", 57},
      {"Latvian", 58},
      {"ISO-8859-1(West Europe)", 59},
      {"ISO-8859-3(Latin 3)", 60},
      {"ISO-8859-4(Baltic)", 61},
      {"ISO-8859-5(Cyrillic)", 62},
      {"ISO-8859-6(Arabic)", 63},
      {"ISO-8859-8(Hebrew)", 64},
      {"ISO-8859-9(Turkish)", 65},
      {"PC856", 66},
      {"ABICOMP", 67},
  };
  return table;
}

const QStringList &CharsetList() {
  static const QStringList list = {"U.S.A.", "France", "Germany", "U.K.", "Denmark \u2160", "Sweden",
                                   "Italy", "Spain \u2160", "Japan", "Norway", "Denmark \u2161", "Spain \u2161",
                                   "Latin", "Korea", "Slovenia/Croatia", "China"};
  return list;
}

// Must match CharsetList entry by entry: "Denmark II" stands at position 10 in both.
const QStringList &CharsetListPlain() {
  static const QStringList list = {"U.S.A.", "France", "Germany", "U.K.", "Denmark I", "Sweden",
                                   "Italy", "Spain I", "Japan", "Norway", "Denmark II", "Spain II",
                                   "Latin", "Korea", "Slovenia/Croatia", "China"};
  return list;
}

// Each entry ends in its code in brackets, which CodeOfEntry cuts out: "Greek(737)" stands for
// "737". Nothing may follow the closing bracket, or the entry has no code.
const QStringList &TsplCodepageList() {
  static const QStringList list = {
      "USA(USA)",          "British(BRI)",          "German(GER)",          "French(FRE)",
      "Danish(DAN)",       "Italian(ITA)",          "Spanish(SPA)",         "Swedish(SWE)",
      "Swiss(SWI)",        "United States(437)",    "Greek(737)",           "Multilingual(850)",
      "Greek1(851)",       "Slavic(852)",           "Cyrillic(855)",        "Turkish(857)",
      "Portuguese(860)",   "Icelandic(861)",        "Hebrew(862)",          "Canadian/French(863)",
      "Arabic(864)",       "Nordic(865)",           "Russian(866)",         "Greek2(869)",
      "Central Europe(1250)", "Cyrillic(1251)",     "Latin I(1252)",        "Greek(1253)",
      "Turkish(1254)",     "Hebrew(1255)",          "Arabic(1256)",         "Baltic(1257)",
      "Vietnam(1258)",     "Japanese Shift-JIS(932)", "Simplified Chinese GBK(936)", "Korean(949)",
      "Traditional Chinese Big5(950)", "UTF8(UTF-8)", "Latin1(8859-1)",     "Latin2(8859-2)",
      "Latin3(8859-3)",    "Baltic(8859-4)",        "Cyrillic(8859-5)",     "Arabic(8859-6)",
      "Greek(8859-7)",     "Hebrew(8859-8)",        "Turkish(8859-9)",      "Latin6(8859-10)",
      "Latin9(8859-15)"};
  return list;
}

// Some names contain brackets themselves, such as "Japan (ASCII with Yen symbol)(737)"; only the
// last pair is the code.
const QStringList &OtherCodepageList() {
  // The codes are the printer's own, repeated "(SWI)" included.
  static const QStringList list = {"U.S.A. 1(USA)",
                                   "U.S.A. 2(BRI)",
                                   "U.K.(GER)",
                                   "Holland(FRE)",
                                   "Denmark/Norway(DAN)",
                                   "Sweden/Finland(ITA)",
                                   "Germany(SPA)",
                                   "France 1(SWE)",
                                   "France 2(SWI)",
                                   "Italy(SWI)",
                                   "Spain(SWI)",
                                   "Miscellaneous(437)",
                                   "Japan (ASCII with Yen symbol)(737)",
                                   "Zebra Code Page 850(850)",
                                   "Asian Encodings(851)",
                                   "Shift-JIS(852)",
                                   "EUC-JP and EUC-CN(855)",
                                   "Deprecated - UCS-2 Big Endian(857)",
                                   "Single Byte Asian Encodings(860)",
                                   "Multibyte Asian Encodings(861)",
                                   "Zebra Code Page 1252(862)",
                                   "UTF-8(863)",
                                   "UTF-16 Big-Endian(864)",
                                   "UTF-16 Little-Endian(865)",
                                   "Zebra Code Page 1250(866)",
                                   "Code Page 1251(869)",
                                   "Code Page 1253(1250)",
                                   "Code Page 1254(1251)",
                                   "Code Page 1255(1252)"};
  return list;
}

// `list` is the position of a word list in the table, and callers pass it as a number, so new
// lists belong at the end. VariableWord encodes these words unchanged, so their spelling matters.
// An unknown number gives an empty list.
const QStringList &VariableWordList(int list) {
  static const QList<QStringList> lists = {
      {"on", "off"},
      {"gap", "black mark", "continuous"},
      {"off", "tear", "peel", "cutter"},
      {"fixed", "auto"},
      {"feed", "calibation", "length", "none"},  // the printer's own spelling
      {"standard", "alternate", "alternate-2"},
      {"tear", "peel", "cutter"},
      {"wpa", "wep1", "wep2"},
  };
  // Static because the function returns a reference, which must outlive the call.
  static const QStringList none;
  return list >= 0 && list < lists.size() ? lists[list] : none;
}

void SelectByText(ChoiceBox &box, const QString &text) { selectFirstMatch(box, text, Qt::CaseInsensitive); }

void SelectByTextExact(ChoiceBox &box, const QString &text) { selectFirstMatch(box, text, Qt::CaseSensitive); }

// Cuts out what stands between the last opening bracket and a closing bracket at the very end. In
// "Greek(737)" the bracket is at 5 and the length is 10, so three characters are taken from
// position 6. The result is empty without such brackets, and also for "()".
QString CodeOfEntry(const QString &entry) {
  if (!entry.endsWith(QLatin1Char(')'))) return {};
  const qsizetype open = entry.lastIndexOf(QLatin1Char('('));
  if (open < 0) return {};
  return entry.mid(open + 1, entry.size() - open - 2);
}

// Selects the first entry that carries the code, compared with regard to case. When several share
// it, the topmost is chosen, and an unknown code falls back to the first entry.
void SelectByCode(ChoiceBox &box, const QString &code) {
  for (int i = 0; i < box.count(); ++i) {
    const QString entry = box.itemText(i);
    // An entry without a code never matches, not even an empty code.
    if (entry.endsWith(QLatin1Char(')')) && entry.contains(QLatin1Char('(')) && CodeOfEntry(entry) == code) {
      box.setCurrentIndex(i);
      return;
    }
  }
  box.setCurrentIndex(box.count() > 0 ? 0 : -1);
}

// Gives the same names in the same order as Entries() does for Fill::Codepages, so a position
// means the same row in both.
void FillCodepages(ChoiceBox &box) {
  QStringList names;
  for (const CodepageRow &row : CodepageTable()) names << row.name;
  fillAndSelectFirst(box, names);
}

// The name must match exactly: "PC866(Cyrillic #2)" gives "17". An unknown name gives "0", the
// same answer as for "Default", so callers cannot tell the two apart.
QString CodepageNumber(const QString &name) {
  for (const CodepageRow &row : CodepageTable())
    if (row.name == name) return QString::number(row.number);
  return QStringLiteral("0");
}

// Compares as text, so "13" finds "PC857(Turkish)" but "013" does not. A number no row holds, such
// as "7", comes back as "0", which is not an entry name.
QString CodepageName(const QString &numberText) {
  for (const CodepageRow &row : CodepageTable())
    if (QString::number(row.number) == numberText) return row.name;
  return QStringLiteral("0");
}

// Looks for the model in the lists IPS3 to IPS8, from the lowest up, and stops at the first hit: a
// model in IPS5 gives 5, one in both IPS4 and IPS6 gives 4. A model in none of them gets 3, so
// there are always at least the speeds 2 and 3.
int HighestSpeed(const QString &model, const ModelLists &lists) {
  for (int speed = 3; speed <= 8; ++speed)
    if (lists.contains(QStringLiteral("IPS%1").arg(speed), model)) return speed;
  return 3;
}

void FillSpeeds(ChoiceBox &box, const QString &model, const ModelLists &lists) {
  QStringList speeds;
  for (int s = 2, top = HighestSpeed(model, lists); s <= top; ++s) speeds << QString::number(s);
  fillAndSelectFirst(box, speeds);
}

// `n` is included: 3 gives the four entries "0" to "3". A negative `n` empties the box and leaves
// nothing selected.
void FillNumbers(ChoiceBox &box, int n) {
  QStringList numbers;
  for (int i = 0; i <= n; ++i) numbers << QString::number(i);
  fillAndSelectFirst(box, numbers);
}

void FillTsplCodepages(ChoiceBox &box) { fillAndSelectFirst(box, TsplCodepageList()); }

void FillOtherCodepages(ChoiceBox &box) { fillAndSelectFirst(box, OtherCodepageList()); }

// Works in two directions, depending on `word`. When it is empty, the word at `index` is returned
// encoded for sending: index 1 of list 2 gives "peel". Otherwise `word` is a value to show:
// "cutter" selects position 2 of that list in the box, and the result is empty.
QByteArray VariableWord(ChoiceBox *box, const QString &word, int index, int list) {
  const QStringList &words = VariableWordList(list);
  if (word.isEmpty()) {
    // With nothing selected the index is -1, and the result is empty, just as when showing a word.
    if (index < 0 || index >= words.size()) return {};
    return ansi::encode(words[index]);
  }
  if (box) {
    const int pos = int(words.indexOf(word));
    // The box may hold fewer entries than the word list, so the position is checked against the
    // box as well. An unknown word selects the first entry.
    box->setCurrentIndex(pos >= 0 && pos < box->count() ? pos : (box->count() > 0 ? 0 : -1));
  }
  return {};
}

// The narrowest list wins when a model is in several, and a model in none of them counts as 48.
QString PaperWidthOf(const QString &model, const ModelLists &lists) {
  if (lists.contains(QStringLiteral("PaperWidth56"), model)) return QStringLiteral("56");
  if (lists.contains(QStringLiteral("PaperWidth80"), model)) return QStringLiteral("80");
  if (lists.contains(QStringLiteral("PaperWidth108"), model)) return QStringLiteral("108");
  return QStringLiteral("48");
}
