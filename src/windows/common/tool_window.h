#pragma once
// What every window opened from the main window shares: when it is first shown it takes the
// program's icon, its texts in the user's language and that language's font, and then does its
// own first-show work (most read from the printer there). Its file choosers start in the folder
// last used for that kind of file, and files dropped on it are taken as its Browse button takes
// them.
#include "base/program_settings.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class AppContext;
class QAbstractButton;
class QMimeData;

class ToolWindow : public QDialog {
  Q_OBJECT
 protected:
  ToolWindow(AppContext &ctx, QWidget *parent);

  void showEvent(QShowEvent *event) override;
  // The window's texts from the language file.
  virtual void InitLanguage() = 0;
  // Runs once, after the texts and the font are in place.
  virtual void FormShow() {}

  // The chosen file (empty when cancelled), starting in the kind's last folder, which the choice
  // then becomes.
  QString chooseFile(FileKind kind, const QString &filter = QString());
  QStringList chooseFiles(FileKind kind, const QString &filter = QString());
  // Local files dropped on the window go to `take`, at most `most` at once, and only while
  // `browse` can be pressed: a drop does what choosing the files would do, no more.
  void acceptFileDrops(QAbstractButton *browse, int most, std::function<void(const QStringList &)> take);
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

  AppContext &ctx_;

 private:
  void rememberFolder(FileKind kind, const QString &file);
  QStringList droppableFiles(const QMimeData *data) const;

  bool shownOnce_ = false;
  QAbstractButton *dropBrowse_ = nullptr;
  int dropMost_ = 0;
  std::function<void(const QStringList &)> dropTake_;
};
