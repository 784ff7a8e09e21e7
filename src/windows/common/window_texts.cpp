/*
 * Turns the object names of a window's controls into language keys and puts the texts found under
 * those keys on the controls. The list of keys and the applied texts come from one shared walk, so
 * the two cannot disagree. That walk takes in buttons, labels and group boxes at any depth, while
 * the font also reaches lists, edits, tabs and frames.
 */
#include "windows/common/window_texts.h"

#include "base/language.h"
#include "base/services.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

namespace {
bool isCaptioned(QWidget *w) {
  return qobject_cast<QAbstractButton *>(w) || qobject_cast<QLabel *>(w) || qobject_cast<QGroupBox *>(w);
}

void setCaption(QWidget *w, const QString &text) {
  if (auto *b = qobject_cast<QAbstractButton *>(w)) b->setText(text);
  else if (auto *l = qobject_cast<QLabel *>(w)) l->setText(text);
  else if (auto *g = qobject_cast<QGroupBox *>(w)) g->setTitle(text);
}

template <typename F>
void forEachCaptioned(QWidget *window, const WindowTextRules &rules, F &&f) {
  for (QWidget *w : window->findChildren<QWidget *>()) {
    const QString name = w->objectName();
    // Unnamed controls and Qt's own inner ones, whose names start with qt_, have no language key.
    if (name.isEmpty() || name.startsWith("qt_") || !isCaptioned(w)) continue;
    if (w->window() != window) continue;  // a dialog owned by this window applies its own texts
    auto ex = rules.exceptions.constFind(name);
    // With window key FormA, a label lblX gives FormA_lblX unless the exceptions name another key;
    // an exception of "" is dropped on the next line, which leaves the control alone.
    const QString key = ex != rules.exceptions.constEnd() ? *ex : rules.windowKey + "_" + name;
    if (key.isEmpty()) continue;
    f(w, key);
  }
}

QString titleKey(const WindowTextRules &rules) {
  return rules.titleKey.isEmpty() ? rules.windowKey + "_Caption" : rules.titleKey;
}
}  // namespace

QStringList WindowTextKeys(QWidget *window, const WindowTextRules &rules) {
  QStringList keys{titleKey(rules)};
  forEachCaptioned(window, rules, [&](QWidget *, const QString &key) { keys << key; });
  return keys;
}

void ApplyWindowTexts(QWidget *window, const WindowTextRules &rules, const Language &language) {
  window->setWindowTitle(language.text(titleKey(rules)));
  forEachCaptioned(window, rules, [&](QWidget *w, const QString &key) { setCaption(w, language.text(key)); });
}

void ApplyFormFont(QWidget *window, const FontSpec &wanted, MessageService &messages) {
  // Both numbers are checked before anything changes, so a bad one leaves the whole font as it
  // was; when both are bad, the size is the one named.
  bool sizeOk = false, charsetOk = false;
  const int size = wanted.size.trimmed().toInt(&sizeOk);
  wanted.charset.trimmed().toInt(&charsetOk);
  if (!sizeOk || !charsetOk) {
    const QString bad = sizeOk ? wanted.charset : wanted.size;
    messages.plain(QStringLiteral("'%1' is not a valid integer value").arg(bad));
    return;
  }
  // The character set has no counterpart in Qt's fonts: the face and the system's font
  // fallback pick the glyphs.
  QFont font = window->font();
  if (!wanted.name.isEmpty()) font.setFamily(wanted.name);
  // Zero or a negative size keeps the window's present size.
  if (size > 0) font.setPointSize(size);
  window->setFont(font);
  for (QWidget *w : window->findChildren<QWidget *>()) {
    if (isCaptioned(w) || qobject_cast<QAbstractItemView *>(w) || qobject_cast<QLineEdit *>(w) ||
        qobject_cast<QComboBox *>(w) || qobject_cast<QTextEdit *>(w) || qobject_cast<QTabWidget *>(w) ||
        qobject_cast<QFrame *>(w))
      w->setFont(font);
  }
}
