/*
 * Forwards each list operation to a QComboBox it does not own, so the box must outlive the
 * adapter.
 */
#pragma once
// Lets the option-list helpers (FillCodepages, SelectByText, ...) work on a drop-down list.
#include "settings/option_lists.h"

#include <QComboBox>

class ComboChoiceBox : public ChoiceBox {
 public:
  explicit ComboChoiceBox(QComboBox *box) : box_(box) {}
  int count() const override { return box_->count(); }
  QString itemText(int index) const override { return box_->itemText(index); }
  void setItems(const QStringList &items) override {
    box_->clear();
    box_->addItems(items);
    // Filling an empty combo box selects its first entry; this undoes that, so nothing is chosen
    // yet.
    box_->setCurrentIndex(-1);
  }
  int currentIndex() const override { return box_->currentIndex(); }
  void setCurrentIndex(int index) override { box_->setCurrentIndex(index >= 0 && index < box_->count() ? index : -1); }

 private:
  QComboBox *box_;
};
