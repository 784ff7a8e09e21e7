#pragma once
// What the storage windows share besides the transfer: the storage figures with a bar of the used
// share, and the questions asked before something stored in the printer is deleted or replaced,
// each naming what it touches.
#include "storage/storage_figures.h"

#include <QString>
#include <QStringList>
#include <optional>

class AppContext;
class QLabel;
class QProgressBar;
class QWidget;

// "3.2 MB free of 4.0 MB" and a bar of the used share, shown together.
struct StorageFiguresView {
  QLabel *label = nullptr;
  QProgressBar *bar = nullptr;
};
// The label `lblSpaceFigures` and the bar `barSpaceUsed`, both hidden until the first reading.
StorageFiguresView AddStorageFigures(QWidget *parent);
// Shows the figures, or that they were not read (the bar then shows no value).
void ShowStorageFigures(const StorageFiguresView &view, const AppContext &ctx,
                        const std::optional<storage::Figures> &figures);

// The questions. Names from the printer are shown with their control characters as visible
// escapes.
inline const QString kDeleteOneTipKey = QStringLiteral("Storage_DeleteOneTip");
inline const QString kDeleteAllTipKey = QStringLiteral("Storage_DeleteAllTip");
inline const QString kReplaceTipKey = QStringLiteral("Storage_ReplaceTip");

// "Delete NAME from the printer?"
QString DeleteOneQuestion(const AppContext &ctx, const QString &name);
// "Delete all N stored files?" over the names that name something (not the empty entry a final
// comma leaves); with exactly one such name, the question names it. Empty when there is nothing.
QString DeleteAllQuestion(const AppContext &ctx, const QStringList &names);
// "The printer already holds NAME. Replace it?"
QString ReplaceQuestion(const AppContext &ctx, const QString &name);

// Asks the question under the warning title; Cancel is the default. An empty question is not
// asked and counts as an answer of no.
bool AskBeforeTouching(const AppContext &ctx, const QString &question);
// Whether a download under `storedName` would replace something the window lists; asks then.
// True: go on (nothing listed under that name, or the user agreed).
bool MayReplace(const AppContext &ctx, const QStringList &listed, const QString &storedName);
