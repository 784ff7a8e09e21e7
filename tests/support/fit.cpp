#include "support/fit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QWidget>

namespace {
QString nameOf(const QWidget *w) {
  return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

int textWidth(const QWidget *w, const QString &text) {
  return w->fontMetrics().size(Qt::TextShowMnemonic, text).width();
}

// The room for the text inside each kind of control, as its style sizes and draws it.
int room(QWidget *w) {
  QStyle *style = w->style();
  if (auto *l = qobject_cast<QLabel *>(w)) return l->contentsRect().width() - 2 * l->margin() - qMax(0, l->indent());
  if (auto *b = qobject_cast<QPushButton *>(w)) {
    // The style sizes a button as its text plus one button margin and the frame on both sides.
    QStyleOptionButton opt;
    opt.initFrom(b);
    return b->width() - style->pixelMetric(QStyle::PM_ButtonMargin, &opt, b) -
           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, b);
  }
  if (auto *b = qobject_cast<QAbstractButton *>(w)) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    const auto contents = qobject_cast<QRadioButton *>(b) ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents;
    return style->subElementRect(contents, &opt, b).width();
  }
  if (auto *c = qobject_cast<QComboBox *>(w)) {
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    // The entry is drawn one pixel inside the edit field on each side.
    return style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).width() - 2;
  }
  if (auto *e = qobject_cast<QLineEdit *>(w)) {
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    const QMargins m = e->textMargins();
    // Inside the contents the edit keeps two pixels free on each side.
    return style->subElementRect(QStyle::SE_LineEditContents, &opt, e).width() - m.left() - m.right() - 4;
  }
  if (auto *g = qobject_cast<QGroupBox *>(w)) {
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label = style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    return g->width() - 2 * qMax(0, label.x());  // the title keeps the same indent on both sides
  }
  return -1;
}

// The room an entry has in the open list of a drop-down list: the list at its least width, less
// its frame, its scroll bar when it has one, and the margins the entry is drawn inside.
int openListRoom(QComboBox *c) {
  QAbstractItemView *view = c->view();
  QStyle *style = view->style();
  int room = qMax(view->minimumWidth(), c->width()) - 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, view);
  if (c->count() > c->maxVisibleItems()) room -= view->verticalScrollBar()->sizeHint().width();
  return room - 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
}

// An entry fits its list when the closed box shows it whole, or when the box is at the width it
// is bounded to (it elides the entry) and the open list shows it whole.
void checkListEntry(QComboBox *c, const QString &text, QStringList &out) {
  if (text.isEmpty()) return;
  const int need = textWidth(c, text);
  const int closed = room(c);
  if (need <= closed) return;
  const bool bounded = c->width() >= c->maximumWidth();
  const int open = openListRoom(c);
  if (bounded && c->view()->fontMetrics().size(0, text).width() <= open) return;
  out << QStringLiteral("%1: '%2' needs %3 px, has %4 in the box (%5) and %6 in the open list")
             .arg(nameOf(c), text)
             .arg(need)
             .arg(closed)
             .arg(bounded ? "at its bound" : "not at its bound")
             .arg(open);
}

void check(QWidget *w, const QString &text, QStringList &out) {
  if (text.isEmpty()) return;
  const int need = textWidth(w, text);
  const int has = room(w);
  if (has >= 0 && need > has)
    out << QStringLiteral("%1: '%2' needs %3 px, has %4").arg(nameOf(w), text).arg(need).arg(has);
}
}  // namespace

QStringList TextsThatDoNotFit(QWidget *window) {
  QStringList out;
  for (QWidget *w : window->findChildren<QWidget *>()) {
    if (!w->isVisibleTo(window) || w->window() != window) continue;
    if (w->objectName().startsWith(QLatin1String("qt_"))) continue;  // parts of Qt's own controls
    // A control is whole inside the group or window that holds it.
    const bool measured = qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w) ||
                          qobject_cast<QComboBox *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QGroupBox *>(w);
    if (measured && w->parentWidget() && !w->parentWidget()->rect().contains(w->geometry()))
      out << QStringLiteral("%1: reaches past its %2 (%3,%4 %5 x %6 in %7 x %8)")
                 .arg(nameOf(w), nameOf(w->parentWidget()))
                 .arg(w->x())
                 .arg(w->y())
                 .arg(w->width())
                 .arg(w->height())
                 .arg(w->parentWidget()->width())
                 .arg(w->parentWidget()->height());
    if (auto *l = qobject_cast<QLabel *>(w)) {
      if (l->wordWrap() || !l->pixmap().isNull() || l->textFormat() == Qt::RichText) continue;
      check(w, l->text(), out);
    } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
      if (qobject_cast<QPushButton *>(b) || qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b))
        check(w, b->text(), out);
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
      checkListEntry(c, c->currentText(), out);
      QString longest;
      for (int i = 0; i < c->count(); ++i)
        if (textWidth(c, c->itemText(i)) > textWidth(c, longest)) longest = c->itemText(i);
      if (longest != c->currentText()) checkListEntry(c, longest, out);
    } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
      if (!e->isReadOnly()) check(w, e->text(), out);
    } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
      check(w, g->title(), out);
    }
  }
  return out;
}
