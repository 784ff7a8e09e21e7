#include "windows/common/tool_window.h"

#include "base/services.h"
#include "ops/app_context.h"
#include "windows/common/widget_helpers.h"
#include "windows/common/window_texts.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

ToolWindow::ToolWindow(AppContext &ctx, QWidget *parent) : QDialog(parent), ctx_(ctx) {}

void ToolWindow::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  setWindowIcon(QIcon(ctx_.IconsFolder + "icon.ico"));
  InitLanguage();
  ApplyFormFont(this, ctx_.language.font(), ctx_.messages());
  FormShow();
  KeepOnScreen(this);  // at the size its texts and what it read gave it
}

QString ToolWindow::chooseFile(FileKind kind, const QString &filter) {
  const QString path = ctx_.services.files->openFile(this, QString(), filter, ctx_.settings().lastFolder(kind));
  rememberFolder(kind, path);
  return path;
}

QStringList ToolWindow::chooseFiles(FileKind kind, const QString &filter) {
  const QStringList paths = ctx_.services.files->openFiles(this, QString(), filter, ctx_.settings().lastFolder(kind));
  if (!paths.isEmpty()) rememberFolder(kind, paths.first());
  return paths;
}

void ToolWindow::rememberFolder(FileKind kind, const QString &file) {
  if (file.isEmpty()) return;
  // Only a convenience: a settings file that cannot be written costs the next chooser its start
  // folder, not the user's work, so it is not worth a message in the middle of choosing.
  QString ignored;
  ctx_.settings().setLastFolder(kind, QFileInfo(file).absolutePath(), &ignored);
}

void ToolWindow::acceptFileDrops(QAbstractButton *browse, int most, std::function<void(const QStringList &)> take) {
  dropBrowse_ = browse;
  dropMost_ = most;
  dropTake_ = std::move(take);
  setAcceptDrops(true);
  // A file dropped on the path field is dropped on the window, not typed in as its address.
  for (QLineEdit *field : findChildren<QLineEdit *>()) field->setAcceptDrops(false);
}

QStringList ToolWindow::droppableFiles(const QMimeData *data) const {
  if (!dropTake_ || !data || !data->hasUrls() || !dropBrowse_ || !dropBrowse_->isEnabled()) return {};
  QStringList files;
  for (const QUrl &url : data->urls()) {
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile()) return {};
    files << url.toLocalFile();
  }
  return files.size() <= dropMost_ ? files : QStringList();
}

void ToolWindow::dragEnterEvent(QDragEnterEvent *event) {
  if (!droppableFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void ToolWindow::dropEvent(QDropEvent *event) {
  const QStringList files = droppableFiles(event->mimeData());
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  dropTake_(files);
}
