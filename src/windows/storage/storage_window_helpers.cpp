/*
 * Builds the storage line with its used-share bar, fills both from a reading, and words and asks
 * the questions that come before a delete or a replace. The two widgets start hidden, and
 * ShowStorageFigures reveals them whether or not there are figures to show. The question builders
 * only make text; the asking goes through ctx.Confirm, and an empty question stands for nothing to
 * ask about.
 */
#include "windows/storage/storage_window_helpers.h"

#include "base/control_chars.h"
#include "ops/app_context.h"
#include "windows/common/widget_helpers.h"

#include <QLabel>
#include <QProgressBar>

StorageFiguresView AddStorageFigures(QWidget *parent) {
  StorageFiguresView view;
  view.label = named<QLabel>(parent, QStringLiteral("lblSpaceFigures"));
  view.bar = named<QProgressBar>(parent, QStringLiteral("barSpaceUsed"));
  view.bar->setRange(0, 100);
  view.bar->setTextVisible(false);
  view.bar->setMaximumHeight(12);
  view.label->setVisible(false);
  view.bar->setVisible(false);
  for (QWidget *w : std::initializer_list<QWidget *>{view.label, view.bar}) {
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);  // nothing moves when the first reading comes
    w->setSizePolicy(p);
  }
  return view;
}

void ShowStorageFigures(const StorageFiguresView &view, const AppContext &ctx,
                        const std::optional<storage::Figures> &figures) {
  const QLocale locale = storage::LanguageLocale(ctx.language.id());
  view.label->setText(storage::FiguresText(ctx.LangText(storage::kFreeOfTotalKey),
                                           ctx.LangText(storage::kFiguresNotReadKey), figures, locale));
  // One optional decides the bar and its tooltip together: 40 puts the bar at 40 with the tooltip
  // "40 %", while no value resets the bar and empties the tooltip, so no share from an earlier
  // reading lingers.
  const std::optional<int> used = storage::UsedPercent(figures);
  view.bar->setRange(0, 100);
  if (used) view.bar->setValue(*used);
  else view.bar->reset();  // no value rather than a made-up share
  view.bar->setToolTip(used ? locale.toString(*used) + QStringLiteral(" %") : QString());
  view.label->setVisible(true);
  view.bar->setVisible(true);
}

QString DeleteOneQuestion(const AppContext &ctx, const QString &name) {
  return ctx.LangText(kDeleteOneTipKey).arg(VisibleText(name));
}

QString DeleteAllQuestion(const AppContext &ctx, const QStringList &names) {
  QStringList named;
  // The names "A", "", "B" leave two and the question counts 2; "A", "" leave one, which is asked
  // about by name.
  for (const QString &n : names)
    if (!n.isEmpty()) named << n;
  if (named.isEmpty()) return {};
  if (named.size() == 1) return DeleteOneQuestion(ctx, named.first());
  return ctx.LangText(kDeleteAllTipKey).arg(storage::LanguageLocale(ctx.language.id()).toString(named.size()));
}

QString ReplaceQuestion(const AppContext &ctx, const QString &name) {
  return ctx.LangText(kReplaceTipKey).arg(VisibleText(name));
}

bool AskBeforeTouching(const AppContext &ctx, const QString &question) {
  return !question.isEmpty() && ctx.Confirm(question);
}

bool MayReplace(const AppContext &ctx, const QStringList &listed, const QString &storedName) {
  // The match is exact and case-sensitive, so storedName must be in the same form as the listed
  // entries.
  if (storedName.isEmpty() || !listed.contains(storedName)) return true;
  return ctx.Confirm(ReplaceQuestion(ctx, storedName));
}
