#pragma once
// What the windows need from the platform, behind small interfaces: the program uses the Qt
// implementations, tests use scripted ones that record what was asked.
#include "base/clock.h"

#include <QString>
#include <QStringList>

class QWidget;

class MessageService {
 public:
  virtual ~MessageService() = default;
  virtual void error(const QString &title, const QString &text) = 0;
  virtual void information(const QString &title, const QString &text) = 0;
  // OK / Cancel with Cancel as the default; true for OK.
  virtual bool confirm(const QString &title, const QString &text) = 0;
  // A plain box with the program's name as title.
  virtual void plain(const QString &text) = 0;
  // An error box that also offers a button reading `offer` (the connection test's "Why?");
  // true when the user chose it. Without a box of its own it is a plain error box.
  virtual bool errorOffering(const QString &title, const QString &text, const QString &offer) {
    Q_UNUSED(offer);
    error(title, text);
    return false;
  }
};

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // Empty when the user cancelled. The chooser starts in `folder` (its own choice when empty).
  virtual QString openFile(QWidget *parent, const QString &title, const QString &filter, const QString &folder) = 0;
  // Several files at once; empty when the user cancelled.
  virtual QStringList openFiles(QWidget *parent, const QString &title, const QString &filter, const QString &folder) {
    const QString one = openFile(parent, title, filter, folder);
    return one.isEmpty() ? QStringList() : QStringList{one};
  }
};


class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  // Starts the program detached, without shell and arguments; false with a reason on failure.
  virtual bool start(const QString &path, QString *error) = 0;
};
