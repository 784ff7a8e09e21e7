#pragma once
// Small helpers for building windows in code.
#include <QSize>
#include <QString>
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
// needs, and the user cannot resize it. Every drop-down list in it is as wide as its longest entry.
void SetWindowLayout(QWidget *window, QLayout *content, QSize designed = {});

// Changes the smallest size of a window laid out by SetWindowLayout (a form drawn smaller when
// it hides a group).
void SetDesignedSize(QWidget *window, QSize designed);

// Lets a window that has not been shown yet (or whose texts just changed) take the size its
// content asks for: the layout requests that new texts post are handled now.
void SettleLayout(QWidget *window);
