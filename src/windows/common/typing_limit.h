#pragma once
// A box's character limit for typing only. QLineEdit::setMaxLength would also cut what the
// program puts into the box, so a stored value wider than its box would be shown cut and then
// written back cut. This validator lets the user type up to the limit, and shorten or edit a
// longer text the printer sent, but never lengthen it beyond the limit.
#include <QLineEdit>
#include <QValidator>

class TypingLimit : public QValidator {
  Q_OBJECT
 public:
  TypingLimit(QLineEdit *box, int limit) : QValidator(box), limit_(limit), accepted_(box->text()) {
    connect(box, &QLineEdit::textChanged, this, [this](const QString &text) { accepted_ = text; });
  }

  // Puts a text into the box whole, however long: what the program shows is never cut.
  static void show(QLineEdit *box, const QString &text) {
    if (auto *limit = qobject_cast<const TypingLimit *>(box->validator()))
      const_cast<TypingLimit *>(limit)->accepted_ = text;
    box->setText(text);
  }

  // Called with the text as it would be after the edit, while `accepted_` is still the one before.
  State validate(QString &input, int &) const override {
    return input.size() <= limit_ || input.size() <= accepted_.size() ? Acceptable : Invalid;
  }

 private:
  int limit_;
  QString accepted_;
};
