#include "base/app_folders.h"

#include "base/data_files.h"
#include "base/file_save.h"
#include "base/program_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString withSlash(QString path) {
  if (!path.endsWith('/')) path += '/';
  return path;
}

bool writableFolder(const QString &path) {
  const QFileInfo info(path);
  return info.isDir() && info.isWritable();
}

QString homeOr(const QString &location, const char *fallback) {
  return location.isEmpty() ? QDir::homePath() + fallback : location;
}
}  // namespace

FolderEnvironment FolderEnvironment::fromSystem() {
  FolderEnvironment env;
  env.dataOverride = qEnvironmentVariable(kDataOverrideVariable);
  // These follow $XDG_CONFIG_HOME and $XDG_CACHE_HOME when they are set to absolute paths.
  env.configHome = homeOr(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), "/.config");
  env.cacheHome = homeOr(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation), "/.cache");
  return env;
}

AppFolders AppFolders::beside(const QString &appFolder, const QString &filesFolder) {
  AppFolders f;
  f.AppFolder = withSlash(appFolder);
  f.FilesFolder = filesFolder.isEmpty() ? f.AppFolder + "files/" : withSlash(filesFolder);
  f.IconsFolder = f.AppFolder + "icons/";
  f.WriteFolder = f.FilesFolder;
  f.ScratchFolder = f.AppFolder;
  return f;
}

AppFolders LocateFolders(const QString &programFolder, const FolderEnvironment &env, const QString &filesOverride) {
  AppFolders f;
  f.AppFolder = withSlash(programFolder);
  QString data = f.AppFolder;
  const QString installed = QDir::cleanPath(f.AppFolder + kInstalledDataFolder);
  if (!env.dataOverride.isEmpty()) {
    f.source = AppFolders::Source::Override;
    data = withSlash(QDir(env.dataOverride).absolutePath());
  } else if (!QFileInfo(f.AppFolder + "files").isDir() && QFileInfo(installed).isDir()) {
    f.source = AppFolders::Source::Installed;
    data = withSlash(installed);
  }
  f.FilesFolder = filesOverride.isEmpty() ? data + "files/" : withSlash(QDir(filesOverride).absolutePath());
  f.IconsFolder = data + "icons/";

  // An installed share folder is never written, even by a user who could (root, or a prefix of
  // one's own): the user's files stay the user's.
  const bool sharedData = f.source == AppFolders::Source::Installed && filesOverride.isEmpty();
  const bool keepBeside = !sharedData && writableFolder(f.FilesFolder);
  f.WriteFolder = keepBeside ? f.FilesFolder : withSlash(env.configHome) + kUserFolderName;
  f.ScratchFolder = keepBeside && writableFolder(f.AppFolder) ? f.AppFolder : withSlash(env.cacheHome) + kUserFolderName;
  return f;
}

bool PrepareWriteFolder(const AppFolders &folders, QString *error) {
  for (const QString &folder : {folders.WriteFolder, folders.ScratchFolder}) {
    if (QDir().mkpath(folder)) continue;
    if (error) *error = QStringLiteral("cannot make the folder %1").arg(folder);
    return false;
  }
  if (!folders.inUserFolder()) return true;
  // Files laid beside the shipped data (a dealer's preset printer list, settings) are the user's
  // first ones, copied byte for byte; the shipped files stay as they are.
  for (const char *name : {PrinterListFile::kFileName, ProgramSettings::kFileName}) {
    const QString own = folders.WriteFolder + name;
    QFile shipped(folders.FilesFolder + name);
    if (QFile::exists(own) || !shipped.exists()) continue;
    if (!shipped.open(QIODevice::ReadOnly)) {
      if (error) *error = QStringLiteral("cannot read %1: %2").arg(shipped.fileName(), shipped.errorString());
      return false;
    }
    if (!SaveFileSafely(own, shipped.readAll(), error)) return false;
  }
  return true;
}
