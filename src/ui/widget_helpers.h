#pragma once
// Small helpers for building windows in code.
#include <QString>
#include <QWidget>

// A new child widget with its object name: language keys and tests find controls by it.
template <typename T>
T *named(QWidget *parent, const QString &name) {
  auto *w = new T(parent);
  w->setObjectName(name);
  return w;
}
