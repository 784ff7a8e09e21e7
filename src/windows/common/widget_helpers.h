#pragma once
// Small helpers for building windows in code.
#include "base/control_chars.h"

#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>

class QLayout;

// A new child widget with its object name: language keys and tests find controls by it.
template <typename T>
T *named(QWidget *parent, const QString &name) {
  auto *w = new T(parent);
  w->setObjectName(name);
  return w;
}

// Makes `content` the window's layout. The window takes the size its content needs in the
// language of the run, but never less than `designed` (the client size it was drawn at); it
// follows its content whenever texts, fonts, list entries or hidden groups change what that
// needs, and the user cannot resize it. Every drop-down list in it is as wide as its longest entry
// up to a bound (a longer entry is elided in the closed box, whole in the open list), and the
// window is kept inside its screen's work area whenever it is shown or grows.
void SetWindowLayout(QWidget *window, QLayout *content, QSize designed = {});

// Moves a shown window, frame included, inside its screen's available area (its top left
// corner first when it is larger).
void KeepOnScreen(QWidget *window);

// Changes the smallest size of a window laid out by SetWindowLayout (a form drawn smaller when
// it hides a group).
void SetDesignedSize(QWidget *window, QSize designed);

// Lets a window that has not been shown yet (or whose texts just changed) take the size its
// content asks for: the layout requests that new texts post are handled now.
void SettleLayout(QWidget *window);

// Text from outside (what a printer said, a line of the printer list, a name in a file) in a list,
// table or tree item: shown with its control characters as visible escapes (VisibleText), and
// kept as it is for what the window sends or writes back.
template <typename Item>
void SetOutsideText(Item *item, const QString &text) {
  item->setText(VisibleText(text));
  item->setData(Qt::UserRole, text);
}
template <typename Item>
QString OutsideText(const Item *item) {
  const QVariant kept = item->data(Qt::UserRole);
  return kept.isValid() ? kept.toString() : item->text();
}
template <typename TreeItem>
void SetOutsideText(TreeItem *item, int column, const QString &text) {
  item->setText(column, VisibleText(text));
  item->setData(column, Qt::UserRole, text);
}
template <typename TreeItem>
QString OutsideText(const TreeItem *item, int column) {
  const QVariant kept = item->data(column, Qt::UserRole);
  return kept.isValid() ? kept.toString() : item->text(column);
}
