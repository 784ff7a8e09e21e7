#pragma once
// What the block-form tests share: making forms, sealed blocks, and reaching controls by name
// as the user would.
#include "windows/forms/block_form.h"
#include "printer/param_block.h"
#include "support/fakes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <gtest/gtest.h>
#include <string>

using FormFactory = std::function<std::unique_ptr<BlockForm>(AppContext &)>;

inline FormFactory make(ParameterForm form) {
  return [form](AppContext &ctx) { return std::make_unique<BlockForm>(ctx, *blockform::BlockFormSpec(form)); };
}

// The block with the printer's mark and a fresh checksum.
inline ParamBlock sealed(ParamBlock b) {
  b[0] = kParamBlockMark;
  StampChecksum(b);
  return b;
}

inline QByteArray bytes(const ParamBlock &b) { return QByteArray(reinterpret_cast<const char *>(b.data()), 256); }

// "[i] got != want" for every byte that differs.
inline std::string bytesDiff(const ParamBlock &got, const ParamBlock &want) {
  QStringList d;
  for (int i = 0; i < 256; ++i)
    if (got[i] != want[i]) d << QString("[%1] %2 != %3").arg(i).arg(got[i]).arg(want[i]);
  return d.join(", ").toStdString();
}

class BlockFormTestBase : public ::testing::Test {
 protected:
  // The block of the last write request; false when the last write was not a whole block.
  bool writtenBlock(ParamBlock *out) const {
    const QList<QByteArray> w = t->devices.writes();
    if (w.size() < 3 || w.last().size() != 256) return false;
    std::copy(w.last().begin(), w.last().end(), out->begin());
    return true;
  }
  template <typename T>
  static T *get(BlockForm &f, const char *name) {
    T *w = f.findChild<T *>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static QString current(BlockForm &f, const char *list) { return get<QComboBox>(f, list)->currentText(); }
  static QString text(BlockForm &f, const char *box) { return get<QLineEdit>(f, box)->text(); }
  static void select(BlockForm &f, const char *list, const QString &entry) {
    auto *box = get<QComboBox>(f, list);
    const int i = box->findText(entry);
    ASSERT_GE(i, 0) << list << " lacks " << entry.toStdString();
    box->setCurrentIndex(i);
  }
  // Types into a box and leaves it, as the user does.
  static void typeAndLeave(BlockForm &f, const char *box, const QString &value) {
    auto *e = get<QLineEdit>(f, box);
    e->setText(value);
    emit e->editingFinished();
  }
  static bool second(BlockForm &f, const QString &group) {
    return get<QRadioButton>(f, (group + "_Item1").toLatin1().constData())->isChecked();
  }
  static void clickSet(BlockForm &f) { get<QPushButton>(f, "btnSet")->click(); }

  TempAppFolder app;
  std::unique_ptr<TestContext> t;
  AppContext *ctx = nullptr;
};
