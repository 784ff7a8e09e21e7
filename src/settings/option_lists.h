#pragma once
// Option lists shared by the parameter forms and the shell dialogs: code pages, character sets,
// speeds per model, the words of the variable protocol, paper width per model; and the helpers
// that fill and select in a list box. The helpers work on ChoiceBox, so that the core needs no
// widgets: a window wraps its drop-down list in an adapter, a command-line tool uses ChoiceList.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class ModelLists;

// A selection-only list box: its entries and the selected position (-1 = none).
class ChoiceBox {
 public:
  virtual ~ChoiceBox() = default;
  virtual int count() const = 0;
  virtual QString itemText(int index) const = 0;
  virtual void setItems(const QStringList &items) = 0;  // leaves no entry selected
  virtual int currentIndex() const = 0;
  virtual void setCurrentIndex(int index) = 0;          // -1 clears the selection
};

// Plain in-memory list box.
struct ChoiceList : ChoiceBox {
  QStringList items;
  int current = -1;

  ChoiceList() = default;
  explicit ChoiceList(QStringList entries, int selected = -1) : items(std::move(entries)), current(selected) {}
  int count() const override { return int(items.size()); }
  QString itemText(int index) const override { return items.value(index); }
  void setItems(const QStringList &entries) override { items = entries; current = -1; }
  int currentIndex() const override { return current; }
  void setCurrentIndex(int index) override { current = (index >= 0 && index < count()) ? index : -1; }
  QString currentText() const { return items.value(current); }
};

struct CodepageRow {
  QString name;
  int number;
};

// The 46 code pages of the block-family forms, in display order. "Default" and the PC437 row
// both hold 0; lookups by number find "Default" first.
const QList<CodepageRow> &CodepageTable();
// International character sets; the position is the stored value 0-15. The first list spells
// the numerals with U+2160/U+2161, the second with plain letters ("Denmark I").
const QStringList &CharsetList();
const QStringList &CharsetListPlain();
// Code page lists of the variable-family forms: "name(code)" entries.
const QStringList &TsplCodepageList();
const QStringList &OtherCodepageList();
// Words of the variable protocol's choice settings, lists 0-7; an unknown list number is empty.
const QStringList &VariableWordList(int list);

// First entry equal to `text` ignoring letter case, else the first entry.
void SelectByText(ChoiceBox &box, const QString &text);
// First entry equal to `text` exactly, else the first entry.
void SelectByTextExact(ChoiceBox &box, const QString &text);
// The text between the last "(" and a ")" that ends the entry; empty when the entry has none.
QString CodeOfEntry(const QString &entry);
// First entry whose code equals `code` (case-sensitive), else the first entry.
void SelectByCode(ChoiceBox &box, const QString &code);

// The 46 code page names, first selected.
void FillCodepages(ChoiceBox &box);
// Number (as text) of the first row named exactly `name`; "0" for an unknown name.
QString CodepageNumber(const QString &name);
// Name of the first row whose number is `numberText`; the text "0" when no row has it, which
// no entry is called, so SelectByText then falls back to "Default".
QString CodepageName(const QString &numberText);

// Highest print speed of a model: tested against "IPS3" up to "IPS8" in that order, 3 in none.
int HighestSpeed(const QString &model, const ModelLists &lists);
// "2" up to the model's highest speed, first selected.
void FillSpeeds(ChoiceBox &box, const QString &model, const ModelLists &lists);
// "0" up to n (n + 1 entries), first selected.
void FillNumbers(ChoiceBox &box, int n);
void FillTsplCodepages(ChoiceBox &box);
void FillOtherCodepages(ChoiceBox &box);

// With a non-empty `word`: selects the entry at that word's position in word list `list`
// (exact comparison), or the first entry when the word is not in the list; returns nothing.
// With an empty word (or no box): returns the word at `index` of the list as 8-bit text and
// leaves the selection alone; an index outside the list gives nothing.
QByteArray VariableWord(ChoiceBox *box, const QString &word, int index, int list);

// "56", "80" or "108" by the paper width lists (read from the file at each call), else "48".
QString PaperWidthOf(const QString &model, const ModelLists &lists);
